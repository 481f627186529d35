# The translations: po/<language>.po, compiled by msgfmt at build into
# share/locale/<language>/LC_MESSAGES/reelsmith.mo of the build tree (where the programs find
# them when run from it) and installed at the same place under the prefix.
#   cmake --build build --target update-po   extracts the texts again (xgettext) into
#                                            po/reelsmith.pot and merges it into every .po
find_program(REELSMITH_MSGFMT msgfmt REQUIRED)
find_program(REELSMITH_XGETTEXT xgettext)
find_program(REELSMITH_MSGMERGE msgmerge)
find_program(REELSMITH_MSGATTRIB msgattrib)

set(REELSMITH_PO_DIR ${CMAKE_CURRENT_LIST_DIR})
set(REELSMITH_LOCALE_DIR ${CMAKE_BINARY_DIR}/share/locale)
file(GLOB po_files CONFIGURE_DEPENDS ${REELSMITH_PO_DIR}/*.po)
set(catalogues)
foreach(po ${po_files})
    get_filename_component(language ${po} NAME_WE)
    set(mo ${REELSMITH_LOCALE_DIR}/${language}/LC_MESSAGES/reelsmith.mo)
    add_custom_command(OUTPUT ${mo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${REELSMITH_LOCALE_DIR}/${language}/LC_MESSAGES
        COMMAND ${REELSMITH_MSGFMT} --check -o ${mo} ${po}
        DEPENDS ${po} VERBATIM)
    list(APPEND catalogues ${mo})
    install(FILES ${mo} DESTINATION share/locale/${language}/LC_MESSAGES)
endforeach()
add_custom_target(translations ALL DEPENDS ${catalogues})
add_dependencies(reelsmith translations)
add_dependencies(reelsmith-cli translations)

# The texts are marked in the code by _() and wxPLURAL() (the window), Translated() and
# TranslatedPlural() (UTF-8 strings), and TranslatableText() or wxTRANSLATE() (constants and
# tables, translated where they are shown). The engine's messages are not translated.
if(REELSMITH_XGETTEXT AND REELSMITH_MSGMERGE AND REELSMITH_MSGATTRIB)
    file(GLOB_RECURSE translated_sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h
        ${CMAKE_SOURCE_DIR}/cli/*.cpp ${CMAKE_SOURCE_DIR}/cli/*.h
        ${CMAKE_SOURCE_DIR}/jobs/*.cpp ${CMAKE_SOURCE_DIR}/jobs/*.h
        ${CMAKE_SOURCE_DIR}/listctrl/*.cpp ${CMAKE_SOURCE_DIR}/listctrl/*.h)
    list(FILTER translated_sources EXCLUDE REGEX "/app/art/")
    # Named from the source root, so that the catalogues name no folder of a machine.
    list(TRANSFORM translated_sources REPLACE "^${CMAKE_SOURCE_DIR}/" "")
    list(SORT translated_sources)
    set(update_po_commands)
    foreach(po ${po_files})
        list(APPEND update_po_commands
            COMMAND ${REELSMITH_MSGMERGE} --quiet --update --backup=none --no-fuzzy-matching
                    ${po} ${REELSMITH_PO_DIR}/reelsmith.pot
            COMMAND ${REELSMITH_MSGATTRIB} --no-obsolete -o ${po} ${po})
    endforeach()
    add_custom_target(update-po
        COMMAND ${REELSMITH_XGETTEXT} --from-code=UTF-8 --language=C++ --sort-by-file
                --add-comments=TRANSLATORS: --package-name=Reelsmith
                --package-version=${PROJECT_VERSION}
                --msgid-bugs-address=https://github.com/reelsmith/reelsmith/issues
                --keyword=_ --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE
                --keyword=Translated --keyword=TranslatedPlural:1,2 --keyword=TranslatableText
                -o ${REELSMITH_PO_DIR}/reelsmith.pot ${translated_sources}
        ${update_po_commands}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)
endif()
