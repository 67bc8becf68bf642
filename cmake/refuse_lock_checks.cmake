# Refuses, naming it, a program built with VX_CHECK_LOCKS: such a program ends the process where a
# release carries on (a byte lock held where it may wait), so no package may hold one. The check's
# report (src/platform/held_locks.cpp) is in a program exactly when the check is.
#   cmake -P cmake/refuse_lock_checks.cmake PROGRAM...
set(marker "internal check (VX_CHECK_LOCKS) failed")
string(REGEX REPLACE "[()]" "\\\\\\0" pattern "${marker}")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(n RANGE 3 ${last})
  set(program "${CMAKE_ARGV${n}}")
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "${program}: no such program")
  endif()
  file(STRINGS "${program}" found REGEX "${pattern}" LIMIT_COUNT 1)
  if(found)
    message(FATAL_ERROR "${program} was built with VX_CHECK_LOCKS, which ends the process where a "
                        "release carries on: build it with -DVX_CHECK_LOCKS=OFF to package it")
  endif()
endforeach()
