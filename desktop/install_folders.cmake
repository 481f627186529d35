# Included before every install rule of the project (po/po.cmake installs the translations'
# catalogues before desktop/install.cmake lays out the rest): notes, at install time, which of
# the folders the install writes into do not exist yet. desktop/install.cmake writes the note
# into the install's record for the uninstall target.
set(REELSMITH_PROGRAM_DIR lib/reelsmith)

# The folders under the prefix that the install writes into, and every folder above them up to
# the prefix: the uninstall removes those of them that this install made and that are empty
# again. Noted before anything is installed, added to what an earlier install noted. A new
# install folder belongs here too (the uninstall test finds one left behind).
set(REELSMITH_INSTALL_FOLDERS . bin lib ${REELSMITH_PROGRAM_DIR} ${REELSMITH_PROGRAM_DIR}/image
    ${REELSMITH_PROGRAM_DIR}/plugins ${REELSMITH_PROGRAM_DIR}/codecs share share/applications
    share/metainfo share/man share/man/man1 share/icons share/icons/hicolor)
foreach(size 16x16 32x32 48x48 128x128 256x256 scalable)
    list(APPEND REELSMITH_INSTALL_FOLDERS share/icons/hicolor/${size}
         share/icons/hicolor/${size}/apps)
endforeach()
# The translations' catalogues (po/po.cmake): share/locale/<language>/LC_MESSAGES.
file(GLOB reelsmith_translations CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
list(APPEND REELSMITH_INSTALL_FOLDERS share/locale)
foreach(translation ${reelsmith_translations})
    get_filename_component(language ${translation} NAME_WE)
    list(APPEND REELSMITH_INSTALL_FOLDERS share/locale/${language}
         share/locale/${language}/LC_MESSAGES)
endforeach()
install(CODE "
    set(reelsmith_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(reelsmith_made_folders)
    set(reelsmith_record \"\${reelsmith_root}/${REELSMITH_PROGRAM_DIR}/installed-files\")
    if(EXISTS \"\${reelsmith_record}\")
        file(STRINGS \"\${reelsmith_record}\" reelsmith_made_folders REGEX \"^folder \")
        list(TRANSFORM reelsmith_made_folders REPLACE \"^folder \" \"\")
    endif()
    foreach(folder ${REELSMITH_INSTALL_FOLDERS})
        if(NOT IS_DIRECTORY \"\${reelsmith_root}/\${folder}\")
            list(APPEND reelsmith_made_folders \${folder})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES reelsmith_made_folders)
")
