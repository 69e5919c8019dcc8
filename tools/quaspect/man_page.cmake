# Writes the tool's manual page (roff) from its own --help and each command's --help, so that
# the page always matches the tool. Run with -DTOOL=<quaspect> -DVERSION=<v> -DOUTPUT=<file>.

function(help_of out)
    execute_process(COMMAND ${TOOL} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${TOOL} ${ARGN} --help failed")
    endif()
    # roff: a backslash is written \e, and a line starting with a dot or quote is protected.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main)
# The commands are the lines of the "Subcommands:" section.
string(REGEX REPLACE ".*\nSubcommands:\n" "" section "${main}")
string(REGEX MATCHALL "\n?  [a-z][a-z-]*" names "\n${section}")
set(commands "")
foreach(name ${names})
    string(STRIP "${name}" name)
    list(APPEND commands ${name})
endforeach()

set(page ".TH QUASPECT 1 \"\" \"quaspect ${VERSION}\" \"User Commands\"
.SH NAME
quaspect \\- recolour LCh images and answer colour questions for calibrated monitors and printers
.SH SYNOPSIS
.B quaspect
[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]
.SH DESCRIPTION
Results alone go to standard output (one JSON document with \\fB\\-\\-json\\fR); messages,
the colour library's banner (with \\fB\\-\\-verbose\\fR) and progress go to standard error.
.PP
.nf
${main}
.fi
.SH COMMANDS
")
foreach(command ${commands})
    help_of(text ${command})
    string(APPEND page ".SS ${command}\n.nf\n${text}\n.fi\n")
endforeach()
string(APPEND page ".SH EXIT STATUS
0 on success, 1 when the work failed (a message on standard error says what failed),
2 for bad usage.
.SH ENVIRONMENT
.TP
.B QUASPECT_HOME
The one place where the user's state lives: the registry file and the data directories
(default \\fI$XDG_DATA_HOME/quaspect\\fR, else \\fI~/.local/share/quaspect\\fR).
.SH FILES
The monitor and printer descriptions: \\fI$QUASPECT_HOME/CorvantixQUASPECT/Framework/monitor.txt\\fR
and \\fIprinter.txt\\fR (see \\fBquaspect device\\fR).
")
file(WRITE ${OUTPUT} "${page}")
