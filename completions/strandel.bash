# Bash completion for strandel: the options, a file name after -o, and input
# file names with JSON ones offered first.
# Installed as share/bash-completion/completions/strandel.

_strandel() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev="" before_prev=""
  ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  ((COMP_CWORD > 2)) && before_prev=${COMP_WORDS[COMP_CWORD - 2]}
  COMPREPLY=()

  # The value of -o: any file name. Bash splits "-o=FILE" at the "=", so the
  # value may follow "-o" or "-o" and "=".
  local value_of_o=0
  if [[ $prev == -o || $prev == --o ]]; then
    value_of_o=1
    [[ $cur == = ]] && cur=""
  elif [[ $prev == = && ($before_prev == -o || $before_prev == --o) ]]; then
    value_of_o=1
  fi
  if ((value_of_o)); then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi

  # Options count only before the first input path and before "--"; the
  # word after -o is its value, not an input.
  local i=1 options=1
  while ((i < COMP_CWORD)); do
    case ${COMP_WORDS[i]} in
      --) options=0; break ;;
      -o | --o) [[ ${COMP_WORDS[i + 1]} == = ]] && ((i += 2)) || ((i += 1)) ;;
      -?*) ;;
      *) options=0; break ;;
    esac
    ((i += 1))
  done

  if ((options)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "-h -o -version" -- "$cur")
    return
  fi

  # Input files: JSON files first, then directories and every other file.
  # Bash sorts what it shows unless told not to (bash 4.4 and later).
  compopt -o filenames 2>/dev/null
  compopt -o nosort 2>/dev/null
  local json=() rest=() name
  while IFS= read -r name; do
    if [[ ($name == *.json || $name == *.jsonl) && ! -d $name ]]; then
      json+=("$name")
    else
      rest+=("$name")
    fi
  done < <(compgen -f -- "$cur" | LC_ALL=C sort)
  COMPREPLY=("${json[@]}" "${rest[@]}")
}

complete -F _strandel strandel
