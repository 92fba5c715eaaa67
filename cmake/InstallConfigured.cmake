# lanvo_install_configured(INPUT NAME DESTINATION [GZIP])
#   Installs INPUT as DESTINATION/NAME (DESTINATION relative to the prefix), with its @VAR@
#   placeholders filled in. Files that name installed paths (the polkit action, the manual
#   pages) are finished at install time, because only then is the prefix final: `cmake
#   --install --prefix`, and cpack installing the release build into /usr for the package.
#   At configure time: PROJECT_VERSION, LANVO_RELEASE_DATE and the other variables of the
#   calling folder. At install time: LANVO_FULL_HELPER_DIR (where lanvo-netsh is) and
#   LANVO_FULL_DATADIR. GZIP compresses the result (gzip -9n: no name, no time stamp), as
#   manual pages are installed.
#   Example:
#     lanvo_install_configured(man/lanvo.1.in lanvo.1 ${CMAKE_INSTALL_MANDIR}/man1 GZIP)
function(lanvo_install_configured input name destination)
  cmake_parse_arguments(C "GZIP" "" "" ${ARGN})
  get_filename_component(input ${input} ABSOLUTE)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/install-configured)
  # The install-time placeholders survive the first pass as themselves.
  set(LANVO_FULL_HELPER_DIR "@LANVO_FULL_HELPER_DIR@")
  set(LANVO_FULL_DATADIR "@LANVO_FULL_DATADIR@")
  configure_file(${input} ${stage}/${name}.in @ONLY)
  set(result ${stage}/${name})
  set(compress "")
  if(C_GZIP)
    set(compress "execute_process(COMMAND gzip -9n -c \"${result}\" OUTPUT_FILE \"${result}.gz\" COMMAND_ERROR_IS_FATAL ANY)")
    set(result ${result}.gz)
  endif()
  install(CODE "
    set(LANVO_FULL_HELPER_DIR \"\${CMAKE_INSTALL_PREFIX}/${LANVO_HELPER_DIR}\")
    set(LANVO_FULL_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    configure_file(\"${stage}/${name}.in\" \"${stage}/${name}\" @ONLY)
    ${compress}
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE FILES \"${result}\")
  ")
endfunction()
