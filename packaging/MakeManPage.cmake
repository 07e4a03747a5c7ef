# Writes a short manual page, gzipped, from a program's own --help:
#   cmake -DPROGRAM=bin/x -DNAME=x -DSUMMARY="..." -DVERSION=1.0 -DOUT=x.1.gz -P MakeManPage.cmake
# or gzips a page written by hand: -DPAGE=x.1 -DOUT=x.1.gz.
cmake_minimum_required(VERSION 3.25)

if(DEFINED PAGE)
    file(READ "${PAGE}" page)
else()
    # The help as any user reads it: a path in the user's home shows as ~.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME HOME=~
                "${PROGRAM}" --help
        OUTPUT_VARIABLE help
        RESULT_VARIABLE failed)
    if(failed OR help STREQUAL "")
        message(FATAL_ERROR "${PROGRAM} --help gave no help")
    endif()
    # Roff: a backslash is \e; a line starting with . or ' is text, not a request.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(TOUPPER "${NAME}" title)
    set(page ".TH ${title} 1 \"\" \"Tarvex ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
.BR tarvex (1)
")
endif()

get_filename_component(plain "${OUT}" NAME_WLE)
get_filename_component(folder "${OUT}" DIRECTORY)
file(WRITE "${folder}/${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${folder}/${plain}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "could not gzip ${folder}/${plain}")
endif()
