// The list of recognition languages the updater can install, "tessdata/langs.json" in the program
// folder: {"items": [{"name", "code", "file": [{"path", "name", "mdt", optional "size" and
// "sha256"}]}]}. The main program reads it too (the languages it offers).
#pragma once

#include <string>
#include <vector>

#include "account/ItemManifest.h"

// One data file of a language: the shape of a service file (path, name, mdt, optional size and
// sha256, and where it goes).
using LanguageFileEntry = ManifestItem;

// <program folder>/tessdata/langs.json.
std::string LanguageListPath(const std::string& programFolder);

// The files of the first language whose "code" equals `code` without regard to case, in list
// order. Elements without a text "path" and "name", with a path or name that SafeJoin refuses, or
// with an unreadable "size" or "sha256" are passed over. Nothing when the list is missing or not
// an object with an "items" array (or not a regular file of a sane size), or no entry has the code.
std::vector<LanguageFileEntry> SelectLanguageFiles(const std::string& listPath, const std::string& programFolder,
                                              const std::string& code);
