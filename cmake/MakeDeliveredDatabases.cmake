# Writes the delivered databases beside the program where none exists. A file
# that is there already is a station's data and is never replaced; an older one is
# brought up to date by the program's schema upgrade. Only `make clean` removes them.
function(make_if_missing name)
    if(EXISTS "${BIN}/${name}")
        return()
    endif()
    execute_process(COMMAND "${NEWDB}" ${ARGN} "${BIN}/${name}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not make ${BIN}/${name}")
    endif()
    message(STATUS "Made the delivered ${BIN}/${name}")
endfunction()

make_if_missing(qen1.mdb)
make_if_missing(nameplate.mdb --nameplate)
