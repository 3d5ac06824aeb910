# Bash completion for vork: its faces, their options, and the files they read.
#
# Installed as share/bash-completion/completions/vork, where bash-completion
# finds it the first time vork is completed. Without bash-completion, load
# it in ~/.bashrc:  . /usr/share/bash-completion/completions/vork

# The options each face takes after it; the overview's before any face.
_vork_options() {
  case $1 in
  '') echo --json --csv --census --chart --rebuild --nodes --db --jobs --charset --help --version ;;
  --json | --csv | --chart) echo --jobs --charset --help ;;
  --nodes | --census) echo --json --jobs --charset --help ;;
  --db) echo --jobs --charset --help ;;
  --rebuild) echo --help ;;
  esac
}

_vork() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=''
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # bash cuts --chart=FILE into "--chart" "=" "FILE".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()

  # The face chosen so far, and whether the lists have begun: vork reads
  # options only up to the first argument that does not begin with --.
  local face='' lists='' i=1 word
  while ((i < COMP_CWORD)); do
    word=${COMP_WORDS[i]}
    case $word in
    --) lists=1 && break ;;
    --json | --csv | --rebuild) [[ $face == --nodes || $face == --census ]] || face=$word ;;
    --nodes | --census) face=$word ;;
    --chart | --db | --jobs | --charset)
      [[ $word == --chart || $word == --db ]] && face=$word
      # Its value: the next word, or the one after "=".
      if [[ ${COMP_WORDS[i + 1]} == = ]]; then
        ((i += 1))
      fi
      ((i += 1))
      ;;
    --*) ;;
    *) lists=1 && break ;;
    esac
    ((i += 1))
  done

  compopt -o filenames 2>/dev/null
  if [[ -z $lists && ($prev == --chart || $prev == --db || $prev == --jobs || $prev == --charset) &&
    $cur == --* ]]; then
    # No option's value is --help: vork --chart --help is the chart's help.
    compopt +o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -W --help -- "$cur")
  elif [[ -z $lists && $prev == --chart ]]; then
    mapfile -t COMPREPLY < <(compgen -f -X '!*.[sS][vV][gG]' -- "$cur"
      compgen -d -- "$cur")
  elif [[ -z $lists && $prev == --db ]]; then
    mapfile -t COMPREPLY < <(compgen -f -X '!*.@(sqlite|db)' -- "$cur"
      compgen -d -- "$cur")
  elif [[ -z $lists && $prev == --charset ]]; then
    compopt +o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -W "latin1 cp437 utf8" -- "$cur")
  elif [[ -z $lists && $prev == --jobs ]]; then
    compopt +o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -W "1 $(getconf _NPROCESSORS_ONLN)" -- "$cur")
  elif [[ -z $lists && $cur == --* ]]; then
    compopt +o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -W "$(_vork_options "$face")" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -F _vork vork
