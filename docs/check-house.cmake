# Fails when a source file of src/brox has no row in the table of docs/developing.md's "The
# house", so that the picture of the layers stays true as files come and go. A module's row
# names it with its folder: | `changelog/release_list` |, and | `cli/main.cpp` | for main.
#   cmake -DSOURCES=<src/brox> -DDOC=<docs/developing.md> -P check-house.cmake
file(READ ${DOC} doc)
file(GLOB_RECURSE sources RELATIVE ${SOURCES} ${SOURCES}/*.h ${SOURCES}/*.cpp)
set(missing "")
foreach(source IN LISTS sources)
  string(REGEX REPLACE "\\.(h|cpp)$" "" module ${source})
  if(module STREQUAL "cli/main")
    set(module "cli/main.cpp")
  endif()
  string(FIND "${doc}" "| `${module}` |" at)
  if(at EQUAL -1)
    list(APPEND missing ${source})
  endif()
endforeach()
if(missing)
  list(REMOVE_DUPLICATES missing)
  message(FATAL_ERROR "docs/developing.md's table of the house has no row for: ${missing}")
endif()
