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
    # A command with commands of its own ("colours show", "colours diff" ...) lists them too.
    if(text MATCHES "\nSubcommands:\n")
        string(REGEX REPLACE ".*\nSubcommands:\n" "" sub_section "${text}")
        string(REGEX MATCHALL "\n?  [a-z][a-z-]*" sub_names "\n${sub_section}")
        foreach(sub ${sub_names})
            string(STRIP "${sub}" sub)
            help_of(sub_text ${command} ${sub})
            string(APPEND page ".SS ${command} ${sub}\n.nf\n${sub_text}\n.fi\n")
        endforeach()
    endif()
endforeach()
string(APPEND page ".SH EXAMPLES
A day at the colour bench: a colour from a specification sheet, a designer's hex colour on
one object, a spectrophotometer's QTX file, a palette for a meeting and the QC report.
.PP
.nf
quaspect sample cloth.lch
quaspect render cloth.lch \\-\\-lab 42 38 21 \\-\\-observer 2 \\-\\-output spec.png
quaspect render cloth.lch \\-\\-srgb '#2E8B57' \\-\\-at 400,500 \\-\\-output hem.png
quaspect principal cloth.lch \\-\\-at 400,500
quaspect colours show samples/colours.qtx
quaspect render cloth.lch \\-\\-colour samples/colours.qtx \\-\\-name \"Navy lot 2\" \\-\\-output lot2.png
quaspect render cloth.lch \\-\\-colours palette.qtx \\-\\-output\\-dir palette \\-\\-sheet sheet.png
quaspect colours diff samples/colours.qtx \\-\\-cmc \\-\\-plot qc.svg
quaspect \\-\\-json colours diff samples/colours.qtx \\-\\-illuminant 2
.fi
.SH EXIT STATUS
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
