# Run by CPack on the staging folder before it builds the packages (one subfolder per component): Debian
# ships man pages and the changelog compressed (gzip -9n: the same bytes on every build).
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/share/man/man[^/]+/[^/]+$|/share/doc/[^/]+/changelog$")
foreach(file IN LISTS staged)
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot compress ${file}")
    endif()
  endif()
endforeach()
