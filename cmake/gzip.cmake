# brox_gzip_file(SOURCE OUTPUT): a build rule that makes OUTPUT, the gzip-compressed SOURCE.
# Debian wants man pages and changelogs compressed; `gzip -n` keeps the name and the time out of
# the header, so the same source gives the same bytes. gzip replaces the file it compresses by
# the .gz, so it works on a copy in a directory of its own: SOURCE must still be there for the
# next build, also when it lives beside OUTPUT.
find_program(BROX_GZIP gzip REQUIRED)
function(brox_gzip_file source output)
  get_filename_component(name ${output} NAME_WLE)
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/gzip-staging/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gzip-staging
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${staged}
    COMMAND ${BROX_GZIP} -9nf ${staged}
    COMMAND ${CMAKE_COMMAND} -E rename ${staged}.gz ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
