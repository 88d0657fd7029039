# cmake -DPAGE=<configured brox.1> -DDOCDIR=<CMAKE_INSTALL_FULL_DOCDIR> -P check-man-docdir.cmake
# Fails unless every documentation directory the page names is the one configured, where an
# install of that build puts the README.
file(STRINGS ${PAGE} named REGEX "/share/doc/")
if(NOT named)
  message(FATAL_ERROR "the man page names no documentation directory; expected ${DOCDIR}")
endif()
foreach(line IN LISTS named)
  string(REGEX MATCHALL "/[^ ,]*/share/doc/[^ ,]*" paths "${line}")
  foreach(path IN LISTS paths)
    if(NOT path STREQUAL DOCDIR)
      message(FATAL_ERROR "the man page names ${path}, but this build installs its docs in "
                          "${DOCDIR}: '${line}'")
    endif()
  endforeach()
endforeach()
