# bash completion for tarnwick-cli: its options, the formats of --to, the
# stored options' names for --set (asked of the program itself), folders
# for -o and files for the rest.
_tarnwick_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --to)
      COMPREPLY=($(compgen -W 'ogg mp3 wav flac opus' -- "$cur"))
      return ;;
    --set)
      local names
      names=$("${COMP_WORDS[0]}" --list-options 2>/dev/null | cut -f1)
      compopt -o nospace 2>/dev/null
      COMPREPLY=($(compgen -W "$names" -S = -- "$cur"))
      return ;;
    -o|--output-dir|--store)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --files-from)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --loudness)
      COMPREPLY=($(compgen -W 'off tags normalise normalise=-14 normalise=-16 normalise=-18 normalise=-23' -- "$cur"))
      return ;;
    --bits)
      COMPREPLY=($(compgen -W '8 16 24 32' -- "$cur"))
      return ;;
    --channels)
      COMPREPLY=($(compgen -W '1 2' -- "$cur"))
      return ;;
    --compression|-q|--quality)
      COMPREPLY=($(compgen -W '0 1 2 3 4 5 6 7 8 9 10' -- "$cur"))
      return ;;
    -b|--bitrate|--rate|--jobs|--name)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--to -o --output-dir -b --bitrate -q --quality --rate
      --channels --bits --compression --overwrite --skip-existing --rename --name
      --loudness --album --jobs --set --save --store --keep-tree --update
      --copy-images       --files-from -0 --list-options
      --json --quiet -v --verbose -h --help --version --' -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _tarnwick_cli tarnwick-cli
