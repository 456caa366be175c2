# bash completion for tuneweld                             -*- shell-script -*-
#
# The options, one entry each: the spelling, then what its value is.
#   -       no value
#   song    a song file name (*.rol, in any case)
#   bank    a bank file name (*.bnk, in any case)
#   file    any file name
#   number  a number (nothing to complete)
# An option spelt with a leading "/" takes its value in the same word, right
# after its letter, and its letter may be typed in either case (/bmine); any
# other option that takes a value takes it in the next word (the program also
# takes --bank=name and -bname, which are not completed). Several songs may
# be named.
_tuneweld_options=(
  "/B bank"
  "/O file"
  "/P -"
  "/R number"
  "--bank bank"
  "--output file"
  "--verbose -"
  "--bend-range number"
  "--quiet -"
  "--each -"
  "--info -"
  "--json -"
  "--gm -"
  "--gm-map file"
  "--sync -"
  "--picture file"
  "--picture-width number"
  "--help -"
  "--version -"
  "-b bank"
  "-o file"
  "-v -"
  "-r number"
  "-q -"
  "-h -"
  "-V -"
  "-- -"
)

# Adds to COMPREPLY the names that begin with $2 and suit the kind $1, each
# with $3 in front: the folders (to go on into them) and the files.
_tuneweld_names() {
  local kind=$1 typed=$2 front=$3 name
  local IFS=$'\n'
  [[ $kind == number || $kind == - ]] && return
  for name in $(compgen -f -- "$typed"); do
    if [[ -d $name ]]; then
      COMPREPLY+=("$front$name/")
      continue
    fi
    case $kind in
      song) [[ ${name,,} == *.rol ]] || continue ;;
      bank) [[ ${name,,} == *.bnk ]] || continue ;;
    esac
    COMPREPLY+=("$front$name")
  done
  compopt -o filenames 2>/dev/null || :
  # A folder is not the end of the name: no blank after it.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace 2>/dev/null || :
  fi
}

_tuneweld() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" entry spelling kind typed i
  COMPREPLY=()
  ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

  # After "--" every argument is a song name, also one that begins with "/".
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      _tuneweld_names song "$cur" ""
      return
    fi
  done

  for entry in "${_tuneweld_options[@]}"; do
    read -r spelling kind <<<"$entry"
    [[ $kind == - ]] && continue
    if [[ $spelling == /* ]]; then
      # The value of a DOS-style option, in the word being typed.
      typed=${cur:0:2}
      if [[ ${#cur} -ge 2 && ${typed,,} == "${spelling,,}" ]]; then
        _tuneweld_names "$kind" "${cur:2}" "${cur:0:2}"
        return
      fi
    elif [[ $prev == "$spelling" ]]; then
      # The value of an option that takes it in the next word.
      _tuneweld_names "$kind" "$cur" ""
      return
    fi
  done

  if [[ $cur == /* || $cur == -* ]]; then
    for entry in "${_tuneweld_options[@]}"; do
      read -r spelling kind <<<"$entry"
      if [[ ${spelling,,} == "${cur,,}"* ]]; then
        COMPREPLY+=("$spelling")
      fi
    done
    return
  fi

  _tuneweld_names song "$cur" ""
}

complete -F _tuneweld tuneweld
