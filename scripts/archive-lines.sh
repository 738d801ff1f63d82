#!/usr/bin/env bash
# Prints one sources.list line of the given TYPE (deb or deb-src) for every
# archive and component that the system's apt takes binary packages from,
# with SUITE in place of the system's release: "bookworm-updates" becomes
# "SUITE-updates", "bookworm" "SUITE". So another release's packages or
# sources come from the archives this machine already uses, and no mirror is
# named anywhere but in the system's own apt configuration.
#
#   archive-lines.sh TYPE SUITE
set -euo pipefail
if [ $# -ne 2 ] || { [ "$1" != deb ] && [ "$1" != deb-src ]; }; then
  echo "usage: archive-lines.sh deb|deb-src SUITE" >&2
  exit 2
fi
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' \
  | awk -v type="$1" -v suite="$2" '{
      dash = index($2, "-")
      print type " " $1 " " suite (dash ? substr($2, dash) : "") " " $3
    }' | sort -u
