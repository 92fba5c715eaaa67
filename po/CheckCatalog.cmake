# Checks one catalog against the freshly extracted template: every text of the template must
# be translated in it (none missing, none untranslated, none fuzzy, no empty plural form).
# Fails the build naming the texts and how to bring the catalog up to date.
#   cmake -DCATALOG=po/de.po -DTEMPLATE=build/release/po/lanvo.pot -DMSGCMP=msgcmp
#         -DMSGMERGE=msgmerge -DMSGATTRIB=msgattrib -DSCRATCH=build/release/po/de.check.po
#         -P po/CheckCatalog.cmake
get_filename_component(language ${CATALOG} NAME_WE)

# msgcmp decides: it counts a missing, untranslated or fuzzy entry as a fault.
execute_process(COMMAND ${MSGCMP} ${CATALOG} ${TEMPLATE}
                RESULT_VARIABLE compared OUTPUT_QUIET ERROR_QUIET)

# The catalog as it would read brought up to date, for the texts to name: the template's
# entries it lacks come out untranslated, its own fuzzy ones stay fuzzy.
execute_process(COMMAND ${MSGMERGE} --quiet --no-fuzzy-matching --no-wrap --output-file=${SCRATCH}
                        ${CATALOG} ${TEMPLATE}
                RESULT_VARIABLE merged)
if(NOT merged EQUAL 0)
  message(FATAL_ERROR "${CATALOG} cannot be read by msgmerge")
endif()
function(listed option label out)
  execute_process(COMMAND ${MSGATTRIB} ${option} --no-obsolete --no-wrap ${SCRATCH}
                  OUTPUT_VARIABLE entries)
  # The header is an entry with an empty msgid; leave it out.
  string(REGEX MATCHALL "\nmsgid \"[^\n]+\"" ids "\n${entries}")
  set(text "")
  foreach(id ${ids})
    string(STRIP "${id}" id)
    string(APPEND text "  ${label}: ${id}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
listed(--untranslated "untranslated or missing" untranslated)
listed(--only-fuzzy "fuzzy (review it, then remove the fuzzy flag)" fuzzy)
set(problems "${untranslated}${fuzzy}")

# A plural entry with one form translated and another left empty (msgcmp lets it pass).
execute_process(COMMAND ${MSGATTRIB} --no-obsolete --no-wrap ${SCRATCH} OUTPUT_VARIABLE all)
string(REGEX MATCHALL "\nmsgid \"[^\n]*\"\nmsgid_plural \"[^\n]*\"\n(msgstr\\[[0-9]+\\] \"[^\n]*\"\n)+"
       plurals "\n${all}\n")
foreach(entry ${plurals})
  if(entry MATCHES "msgstr\\[[0-9]+\\] \"\"\n")
    string(REGEX MATCH "msgid \"[^\n]*\"" id "${entry}")
    string(APPEND problems "  a plural form is empty: ${id}\n")
  endif()
endforeach()
file(REMOVE ${SCRATCH})

if(NOT compared EQUAL 0 AND problems STREQUAL "")
  set(problems "  msgcmp ${CATALOG} ${TEMPLATE} fails\n")
endif()
if(NOT problems STREQUAL "")
  message(FATAL_ERROR
    "The ${language} catalog ${CATALOG} does not translate every text of the template "
    "${TEMPLATE}:\n${problems}"
    "Bring it up to date and translate what is new:\n"
    "  msgmerge --update --no-fuzzy-matching ${CATALOG} ${TEMPLATE}\n"
    "then fill in every empty msgstr (and review and unflag any fuzzy entry), check with\n"
    "  msgfmt --check --statistics -o /dev/null ${CATALOG}\n"
    "and build again. See po/README.md.")
endif()
