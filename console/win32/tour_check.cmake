# Runs OrxConsole.exe --link --tour under Wine and checks its lines against
# the Qt console's (EXPECTED, pictures aside) and that every picture is there.
#   cmake -DWINE=wine -DCONSOLE=OrxConsole.exe -DDIR=dir -DEXPECTED=file -P tour_check.cmake
file(REMOVE_RECURSE ${DIR})
execute_process(COMMAND ${WINE} ${CONSOLE} --link --tour "Z:${DIR}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 50)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "OrxConsole.exe --link --tour: exit ${rc}\n${out}\n${err}")
endif()
string(REPLACE "\r" "" out "${out}")
string(REGEX REPLACE "picture: [^\n]*\n" "" lines "${out}")
file(READ ${EXPECTED} expected)
if(NOT lines STREQUAL expected)
  file(WRITE ${DIR}/tour.txt "${lines}")
  message(FATAL_ERROR "the tour's lines (${DIR}/tour.txt) differ from ${EXPECTED}:\n${lines}")
endif()
foreach(picture sheet-1 sheet-2 sheet-3 sheet-4 about)
  file(SIZE ${DIR}/${picture}.bmp size)
  if(size LESS 1000)
    message(FATAL_ERROR "${DIR}/${picture}.bmp is missing or empty")
  endif()
endforeach()
message(STATUS "OrxConsole.exe tour: the Qt console's lines, 5 pictures in ${DIR}")
