# Compiles one opening book with the program's own -a, away from any ini file
# or book of the user's: in an empty working directory that is also the data
# directory. Book making is deterministic, so the same games give the same
# bytes.
#   cmake -DQUARNCHESS=<program> -DGAMES=<a.pgn;b.pgn> -DWORK_DIR=<dir> -DOUTPUT=<book> -P make_book.cmake
foreach(variable QUARNCHESS GAMES WORK_DIR OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make_book.cmake: ${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# One file of all the games, named short: -a takes at most 128 characters.
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${GAMES}
                OUTPUT_FILE "${WORK_DIR}/games.pgn" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_book.cmake: cannot read ${GAMES}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DIDEVIDADI_RIRERADIDO=${WORK_DIR}"
                        "${QUARNCHESS}" -q -a games.pgn
                WORKING_DIRECTORY "${WORK_DIR}" INPUT_FILE /dev/null
                OUTPUT_FILE "${WORK_DIR}/output.txt" ERROR_FILE "${WORK_DIR}/errors.txt"
                RESULT_VARIABLE status)
file(READ "${WORK_DIR}/errors.txt" errors)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/book.bin")
  message(FATAL_ERROR "make_book.cmake: compiling ${OUTPUT} failed (${status}): ${errors}")
endif()
# Into place in one step: a copy beside the output, renamed over it.
file(COPY_FILE "${WORK_DIR}/book.bin" "${OUTPUT}.part")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
