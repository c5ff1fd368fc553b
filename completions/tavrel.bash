# bash completion for tavrel: its subcommands, their options, tape and
# program files, and the serial ports that look like a device's.
# Needs nothing from the bash-completion package; installed as
# share/bash-completion/completions/tavrel, which loads it on first use.

# Files whose name matches the glob in $2 (any file when empty), and
# folders to walk into.
_tavrel_files() {
    local IFS=$'\n' cur=$1 pattern
    compopt -o filenames 2>/dev/null
    shift
    if [[ -n ${1-} ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        for pattern in "$@"; do
            COMPREPLY+=($(compgen -f -X "!$pattern" -- "$cur"))
        done
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

# Tapes: TAP files and cassette recordings.
_tavrel_tapes() {
    _tavrel_files "$1" '*.[tT][aA][pP]' '*.[wW][aA][vV]' '*.[fF][lL][aA][cC]'
}

# USB serial ports on Linux, call-out ports on macOS.
_tavrel_ports() {
    local IFS=$'\n' port ports=()
    for port in /dev/ttyACM* /dev/ttyUSB* /dev/cu.*; do
        [[ -e $port ]] && ports+=("$port")
    done
    COMPREPLY=($(compgen -W "${ports[*]}" -- "$1"))
}

_tavrel() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --port=PATH arrives as three words, "=" being a word break.
    if [[ $cur == = ]]; then
        cur=
    fi
    if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    # No global option takes a value, so the first word that is not an
    # option names the subcommand.
    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            break
        fi
    done

    # A recording's clock, taken by every command that takes a tape.
    case $prev in
        --machine)
            if [[ $command != make ]]; then
                COMPREPLY=($(compgen -W 'c64 vic20 c16' -- "$cur"))
                return
            fi
            ;;
        --video)
            COMPREPLY=($(compgen -W 'pal ntsc' -- "$cur"))
            return
            ;;
    esac

    local options
    case $command in
        '')
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'play ports index info extract convert make check' -- "$cur"))
            fi
            return
            ;;
        play)
            case $prev in
                --port) _tavrel_ports "$cur"; return ;;
                --from | --offset) return ;;  # a file on the tape or a number
                --index) _tavrel_files "$cur" '*.[iI][dD][xX]'; return ;;
                --machine) COMPREPLY=($(compgen -W 'c64 vic20 c16' -- "$cur")); return ;;
                --video) COMPREPLY=($(compgen -W 'pal ntsc' -- "$cur")); return ;;
            esac
            options='--port --from --offset --index --force --quiet -q --machine --video --help'
            ;;
        make)
            case $prev in
                -o) _tavrel_files "$cur" ''; return ;;
                --machine) COMPREPLY=($(compgen -W 'c64 vic20' -- "$cur")); return ;;
                --video) COMPREPLY=($(compgen -W 'pal ntsc' -- "$cur")); return ;;
            esac
            options='-o --demo --force --machine --video --help'
            ;;
        index)
            if [[ $prev == --merge ]]; then
                _tavrel_files "$cur" '*.[iI][dD][xX]'
                return
            fi
            options='--write --merge --force --machine --video --help'
            ;;
        info)
            [[ $prev == --html ]] && { _tavrel_files "$cur" '*.[hH][tT][mM][lL]'; return; }
            options='--json --blocks --wide --machine --video --html --help'
            ;;
        check)
            case $prev in
                --jobs | -j) return ;;  # a number
                --html) _tavrel_files "$cur" '*.[hH][tT][mM][lL]'; return ;;
            esac
            options='--jobs -j --json --csv --html --help'
            ;;
        convert)
            [[ $prev == --rate ]] && return
            options='--machine --video --rate --help'
            ;;
        extract)
            options='--machine --video --help'
            # After the tape comes the folder to write to.
            local words=0
            for ((i = i + 1; i < COMP_CWORD; i++)); do
                [[ ${COMP_WORDS[i]} != -* ]] && words=$((words + 1))
            done
            if [[ $cur != -* ]] && ((words == 1)); then
                local IFS=$'\n'
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
                return
            fi
            ;;
        ports) options='--help' ;;
        *) return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command == make ]]; then
        _tavrel_files "$cur" '*.[pP][rR][gG]'
    elif [[ $command != ports ]]; then
        _tavrel_tapes "$cur"
    fi
}

complete -F _tavrel tavrel
