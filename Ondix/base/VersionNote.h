// The version block our binaries carry in an ELF note (note name "Ondix", type 1; see
// cmake/OndixVersion.cmake), read from an open file, and version texts compared. The version reader
// of the programs (wxFileVersion) and OndixAdmin, which reads the main program's version through the
// open program folder, both read it here.
#pragma once

#include <string>
#include <vector>

// The note's description (the version block) of the ELF file open at `descriptor`, and the file's
// byte order; false when it has none.
bool ReadVersionNote(int descriptor, std::vector<unsigned char>& block, bool& bigEndian);

// "%u.%u.%u.%u" of the product version of the open file, read as the programs' version reader reads
// it (a block with its fixed information and at least one translation entry); empty without.
std::string ProductVersionText(int descriptor);

// -1, 0 or 1 as `first` is lower than, equal to or higher than `second`; each text is read like
// "%u.%u.%u.%u" up to the first field that does not read, the missing fields being 0.
int CompareVersionTexts(const std::string& first, const std::string& second);
