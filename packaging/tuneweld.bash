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
# other option that takes a value takes it in the next word, and a long one
# after "=" too (--bank=name; the program also takes -bname, which is not
# completed). Several songs may be named.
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
  "--tracks -"
  "--gm-programs -"
  "--sync -"
  "--render file"
  "--rate number"
  "--soundfont file"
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
# with $3 in front: the folders (to go on into them) and the files. Readline
# marks a folder with "/" itself when the word is the folder's name
# (-o filenames), so only a folder behind a front gets its "/" here.
_tuneweld_names() {
  local kind=$1 typed=$2 front=$3 name
  local IFS=$'\n'
  [[ $kind == number || $kind == - ]] && return
  for name in $(compgen -f -- "$typed"); do
    if [[ -d $name ]]; then
      if [[ -n $front ]]; then
        COMPREPLY+=("$front$name/")
      else
        COMPREPLY+=("$name")
      fi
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

  # The value of a long option after "=". Bash makes "=" a word of its own
  # (it is in COMP_WORDBREAKS): the option is the word before it, or before
  # the value begun after it. Where "=" is no break, the value is in the
  # option's own word.
  local option="" value="" front=""
  if [[ $cur == = && $prev == --?* ]]; then
    option=$prev
  elif [[ $prev == = ]] && ((COMP_CWORD > 2)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --?* ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]} value=$cur
  elif [[ $cur == --?*=* ]]; then
    option=${cur%%=*} value=${cur#*=} front=$option=
  fi
  if [[ -n $option ]]; then
    for entry in "${_tuneweld_options[@]}"; do
      read -r spelling kind <<<"$entry"
      if [[ $spelling == "$option" ]]; then
        _tuneweld_names "$kind" "$value" "$front"
        break
      fi
    done
    return
  fi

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
