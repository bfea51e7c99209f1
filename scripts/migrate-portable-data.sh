#!/usr/bin/env bash
# Moves the data of a portable copy to the installed copy's folders before its first start:
# when the portable "Data" folder (the argument) holds a data file and the installed data folder
# holds none, its files are copied over. The portable folder stays as it was.
# Folders as the installed program finds them: settings in $XDG_CONFIG_HOME/Zentavo, data in
# the documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents) + "Zentavo".
set -euo pipefail

portable=${1:?usage: migrate-portable-data.sh <portable Data folder>}

has_data_file() {
  [ -f "$1/ZentavoData.xml" ] || [ -f "$1/ZentavoData.bin" ]
}

# The value of <DataFolder> in a settings.xml; empty when there is none.
data_folder_setting() {
  [ -f "$1" ] || return 0
  sed -n 's:.*<DataFolder[^>/]*>\([^<]*\)</DataFolder>.*:\1:p' "$1" | head -n 1 |
    sed 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g'
}

has_data_file "$portable" || exit 0

config_home=${XDG_CONFIG_HOME:-"$HOME/.config"}
documents=""
if [ -f "$config_home/user-dirs.dirs" ]; then
  documents=$(sed -n 's/^XDG_DOCUMENTS_DIR="\(.*\)"[[:space:]]*$/\1/p' "$config_home/user-dirs.dirs" | tail -n 1)
  case $documents in
    '$HOME'*) documents="$HOME${documents#'$HOME'}" ;;
  esac
  [ "${#documents}" -gt 1 ] && documents=${documents%/}
fi
[ -n "$documents" ] || documents="$HOME/Documents"

settings_folder="$config_home/Zentavo"
data_folder="$documents/Zentavo"

# The installed copy keeps its data where its own settings say: it has been set up already.
if [ -n "$(data_folder_setting "$settings_folder/settings.xml")" ]; then
  exit 0
fi
has_data_file "$data_folder" && exit 0

# A portable copy that still runs would save over what is copied now.
if [ -f "$portable/ZentavoData.lock" ]; then
  pid=$(head -n 1 "$portable/ZentavoData.lock" | tr -cd '0-9')
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    echo "Zentavo still runs from $(dirname "$portable") (process $pid): end it (\"Close Zentavo\" in its icon's menu) and start again to take its data along." >&2
    exit 1
  fi
fi

mkdir -p "$settings_folder" "$data_folder"
# settings.xml and the error log belong to the settings folder; a file already there is kept.
for f in settings.xml Exception.log; do
  if [ -f "$portable/$f" ] && [ ! -e "$settings_folder/$f" ]; then
    cp -p "$portable/$f" "$settings_folder/$f"
  fi
done

moved_to=$(data_folder_setting "$portable/settings.xml")
if [ -n "$moved_to" ]; then
  # The portable copy kept its data in a folder of its own; the installed one now uses it too.
  echo "Zentavo: the installed program uses the data folder $moved_to, as the build folder's copy did."
  exit 0
fi

shopt -s dotglob nullglob
for f in "$portable"/*; do
  case ${f##*/} in
    settings.xml | Exception.log | ZentavoData.lock) continue ;;
  esac
  cp -a --no-clobber "$f" "$data_folder/"
done
echo "Zentavo: copied the data of the build folder's copy ($portable) to $data_folder; the build folder's copy is left as it was."
