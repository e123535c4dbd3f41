# Checks that functions of a built library still hold their prefetch
# instructions: GCC has deleted a call that only fetched memory ahead as dead
# code, and nothing but the speed of large lattices showed it.
#
#   cmake -DOBJDUMP=... -DLIBRARY=... -DCHECKS="Function(args)=minimum;..." -P CheckPrefetch.cmake
execute_process(
  COMMAND ${OBJDUMP} -d --no-show-raw-insn -C ${LIBRARY}
  OUTPUT_VARIABLE disassembly
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${disassembly}")
foreach(check IN LISTS CHECKS)
  string(REGEX MATCH "^(.*)=([0-9]+)$" parts "${check}")
  set(function "${CMAKE_MATCH_1}")
  set(minimum "${CMAKE_MATCH_2}")
  set(inside FALSE)
  set(found FALSE)
  set(prefetches 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      # the compiler may move a function's body into a clone of it
      set(name "${CMAKE_MATCH_1}")
      string(FIND "${name}" "${function} [clone " clone)
      if(name STREQUAL function OR clone EQUAL 0)
        set(inside TRUE)
        set(found TRUE)
      else()
        set(inside FALSE)
      endif()
    elseif(inside AND line MATCHES "prefetch")
      math(EXPR prefetches "${prefetches} + 1")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${function} is not in ${LIBRARY}")
  endif()
  if(prefetches LESS minimum)
    message(FATAL_ERROR
      "${function} has ${prefetches} prefetch instructions, fewer than ${minimum}")
  endif()
  message(STATUS "${function}: ${prefetches} prefetch instructions")
endforeach()
