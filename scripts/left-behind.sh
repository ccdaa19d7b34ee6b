#!/usr/bin/env bash
# left-behind.sh snapshot|compare <list file> [folder to leave out...]
#
# What a test run leaves outside its sandboxes: `snapshot` notes every entry of the runner's home
# and of its temporary folder ($TMPDIR, else /tmp; a file with its time and size), and the mounted
# file systems;
# `compare`, after the run, lists each entry that came or changed meanwhile and each mount that was
# left, and fails when there is one. Removed entries do not count. The folders left out (the source
# and build trees, whose writes are the build's) are not looked into.
#
# The X sockets' folders are made first when they are missing, as a booted system has them: the
# first display server would make them and they stay.
set -u
mode=${1:?snapshot or compare}
list=${2:?the list file}
shift 2
excluded=("$@")

watched=()
for folder in "${HOME:-}" "${TMPDIR:-/tmp}"; do
  [ -n "$folder" ] && [ -d "$folder" ] || continue
  folder=$(cd "$folder" && pwd -P)
  case " ${watched[*]} " in *" $folder "*) ;; *) watched+=("$folder") ;; esac
done

entries() {
  local prune=() dir
  for dir in "${excluded[@]}" "$(dirname "$list")"; do
    [ -d "$dir" ] && prune+=(-path "$(cd "$dir" && pwd -P)" -prune -o)
  done
  for dir in "${watched[@]}"; do
    # Folders by their name only: they change whenever something comes and goes in them.
    find "$dir" -xdev "${prune[@]}" \( -type d -printf 'entry %p/\n' -o -printf 'entry %p %T@ %s\n' \) 2>/dev/null
  done
  # The mounts in the watched folders and the users' runtime folders (/proc/self/mountinfo's mount
  # point and source); another run's sandboxes, elsewhere, are its own.
  awk -v places="${watched[*]} /run/user" 'BEGIN { n = split(places, p, " ") }
    { for (i = 1; i <= n; ++i) if (index($5 "/", p[i] "/") == 1) { print "mount " $5 " " $(NF-1); next } }' /proc/self/mountinfo
}

case "$mode" in
  snapshot)
    for dir in /tmp/.X11-unix /tmp/.ICE-unix; do
      [ -d "$dir" ] || mkdir -m 1777 "$dir"
    done
    mkdir -p "$(dirname "$list")"
    entries | LC_ALL=C sort -T "$(dirname "$list")" -u > "$list"
    echo "noted $(wc -l < "$list") entries of ${watched[*]} and the mounts"
    ;;
  compare)
    if [ ! -f "$list" ]; then
      echo "left-behind: no snapshot in $list" >&2
      exit 1
    fi
    gained=$(entries | LC_ALL=C sort -T "$(dirname "$list")" -u | LC_ALL=C comm -13 "$list" -)
    if [ -n "$gained" ]; then
      echo "Written outside the tests' sandboxes during the run ($(printf '%s\n' "$gained" | wc -l) entries):"
      printf '%s\n' "$gained" | head -100
      exit 1
    fi
    echo "nothing came or changed in ${watched[*]}, no mount was left"
    ;;
  *)
    echo "usage: left-behind.sh snapshot|compare <list file> [folder to leave out...]" >&2
    exit 2
    ;;
esac
