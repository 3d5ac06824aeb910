# Bash completion for vork: its faces, their options, and the files they read.
#
# Installed as share/bash-completion/completions/vork, where bash-completion
# finds it the first time vork is completed. Without bash-completion, load
# it in ~/.bashrc:  . /usr/share/bash-completion/completions/vork

# The options each face takes after it; the overview's before any face.
_vork_options() {
  case $1 in
  '') echo --json --csv --census --chart --rebuild --nodes --db --make-diff --check --history --find --changes --jobs --charset --network --help --version ;;
  --json | --csv) echo --jobs --charset --help ;;
  --chart) echo --network --jobs --charset --help ;;
  --nodes | --census) echo --json --jobs --charset --help ;;
  --db) echo --jobs --charset --help ;;
  --rebuild | --make-diff) echo --help ;;
  --check) echo --json --help ;;
  --history | --find) echo --json --network --db --jobs --charset --help ;;
  --changes) echo --json --network --jobs --charset --help ;;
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
    --json) [[ $face == --nodes || $face == --census || $face == --check || $face == --history || $face == --find || $face == --changes ]] || face=$word ;;
    --csv | --rebuild | --make-diff) [[ $face == --nodes || $face == --census ]] || face=$word ;;
    --nodes | --census | --check | --changes) face=$word ;;
    --chart | --db | --jobs | --charset | --history | --find | --network)
      [[ $word == --chart || $word == --history || $word == --find ]] && face=$word
      [[ $word == --db && $face != --history && $face != --find ]] && face=$word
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
  if [[ -z $lists && ($prev == --chart || $prev == --db || $prev == --jobs || $prev == --charset ||
    $prev == --history || $prev == --find || $prev == --network) && $cur == --* ]]; then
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
  elif [[ -z $lists && ($prev == --history || $prev == --find || $prev == --network) ]]; then
    # An address, a text or a network's name: nothing to offer.
    compopt +o filenames 2>/dev/null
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
