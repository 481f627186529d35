# What `cmake --install` lays out under the prefix (default /usr/local; --prefix and DESTDIR
# are honoured):
#   lib/reelsmith/        the two programs with their skin (image/) and the plugins/ and
#                         codecs/ folders: the program folder is the executable's folder, so
#                         everything it looks for beside itself comes along
#   bin/reelsmith         the window, a relative link into lib/reelsmith/
#   bin/reelsmith-cli     the command-line front-end, likewise
#   share/applications/<id>.desktop      the menu entry and "Open with"
#   share/metainfo/<id>.metainfo.xml     what software centres show (AppStream)
#   share/icons/hicolor/<size>/apps/reelsmith.{png,svg}  the program's icon
#   share/man/man1/reelsmith.1, reelsmith-cli.1          the manual pages
#   lib/reelsmith/installed-files   what the install put there and the folders it made, for
#                                   `cmake --build build --target uninstall` (uninstall.cmake)
# <id> is the program's AppStream id, which names its menu entry too.
set(REELSMITH_PROGRAM_DIR lib/reelsmith)
set(REELSMITH_APP_ID io.github.reelsmith.Reelsmith)
set(REELSMITH_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS reelsmith reelsmith-cli RUNTIME DESTINATION ${REELSMITH_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/image/ DESTINATION ${REELSMITH_PROGRAM_DIR}/image)
install(DIRECTORY DESTINATION ${REELSMITH_PROGRAM_DIR}/plugins)
install(DIRECTORY DESTINATION ${REELSMITH_PROGRAM_DIR}/codecs)

# The links and the menu entry are written at install time, when the prefix is known for sure
# (`cmake --install --prefix` changes it after configuring). The entry names the program by
# its full path, so it starts also when the prefix's bin/ is not on the PATH.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${root}/bin\" \"\${root}/share/applications\")
    foreach(program reelsmith reelsmith-cli)
        message(STATUS \"Installing: \${root}/bin/\${program}\")
        file(REMOVE \"\${root}/bin/\${program}\")
        file(CREATE_LINK \"../${REELSMITH_PROGRAM_DIR}/\${program}\" \"\${root}/bin/\${program}\"
             SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/\${program}\")
    endforeach()
    set(REELSMITH_EXEC \"\${CMAKE_INSTALL_PREFIX}/bin/reelsmith\")
    set(entry \"share/applications/${REELSMITH_APP_ID}.desktop\")
    message(STATUS \"Installing: \${root}/\${entry}\")
    configure_file(\"${REELSMITH_DESKTOP_DIR}/reelsmith.desktop.in\" \"\${root}/\${entry}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/\${entry}\")
")

foreach(size 16 32 48 128 256)
    install(FILES ${REELSMITH_DESKTOP_DIR}/icons/${size}/reelsmith.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${REELSMITH_DESKTOP_DIR}/icons/reelsmith.svg
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${REELSMITH_DESKTOP_DIR}/reelsmith.1 ${REELSMITH_DESKTOP_DIR}/reelsmith-cli.1
        DESTINATION share/man/man1)
install(FILES ${REELSMITH_DESKTOP_DIR}/${REELSMITH_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# Last: the record of this install, relative to the prefix, so that it holds wherever DESTDIR
# put the tree.
install(CODE "
    set(reelsmith_lines)
    foreach(path \${CMAKE_INSTALL_MANIFEST_FILES})
        foreach(start \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\" \"\${CMAKE_INSTALL_PREFIX}/\")
            string(FIND \"\${path}\" \"\${start}\" at)
            if(at EQUAL 0)
                string(LENGTH \"\${start}\" length)
                string(SUBSTRING \"\${path}\" \${length} -1 path)
                break()
            endif()
        endforeach()
        list(APPEND reelsmith_lines \"file \${path}\")
    endforeach()
    list(REMOVE_DUPLICATES reelsmith_lines)
    list(APPEND reelsmith_lines \"file ${REELSMITH_PROGRAM_DIR}/installed-files\")
    foreach(folder \${reelsmith_made_folders})
        list(APPEND reelsmith_lines \"folder \${folder}\")
    endforeach()
    list(JOIN reelsmith_lines \"\\n\" reelsmith_text)
    message(STATUS \"Installing: \${reelsmith_record}\")
    file(WRITE \"\${reelsmith_record}\" \"\${reelsmith_text}\\n\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES
         \"\${CMAKE_INSTALL_PREFIX}/${REELSMITH_PROGRAM_DIR}/installed-files\")
")

# Removes what the install of this build put under the configured prefix (DESTDIR honoured);
# an install to another prefix (`cmake --install --prefix`) is found through the build's
# install_manifest.txt.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DREELSMITH_PREFIX=${CMAKE_INSTALL_PREFIX}
            -DREELSMITH_RECORD=${REELSMITH_PROGRAM_DIR}/installed-files
            -DREELSMITH_MANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
            -P ${REELSMITH_DESKTOP_DIR}/uninstall.cmake
    VERBATIM)

include(${REELSMITH_DESKTOP_DIR}/package.cmake)
