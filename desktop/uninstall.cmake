# Removes what `cmake --install` of this build put in place, by the record the install left in
# the program folder (lib/reelsmith/installed-files): every file and link it names, then the
# folders the install made, deepest first, where they are empty again. Folders that were there
# before, and anything else in them, stay. Then the caches that index what was removed are
# refreshed where both the cache and its tool are present: the menu's MIME-type cache
# (update-desktop-database) and the icon theme's cache (gtk-update-icon-cache).
#
# Run by the `uninstall` target: cmake -DREELSMITH_PREFIX=... -DREELSMITH_RECORD=...
# -DREELSMITH_MANIFEST=... -P uninstall.cmake; DESTDIR is honoured.

set(root "$ENV{DESTDIR}${REELSMITH_PREFIX}")
set(record "${root}/${REELSMITH_RECORD}")
if(NOT EXISTS "${record}" AND EXISTS "${REELSMITH_MANIFEST}")
    # Installed to another prefix: the build's last install says where the record is.
    file(STRINGS "${REELSMITH_MANIFEST}" entries)
    foreach(entry ${entries})
        string(LENGTH "${entry}" length)
        string(LENGTH "/${REELSMITH_RECORD}" tail)
        math(EXPR start "${length} - ${tail}")
        if(start GREATER 0)
            string(SUBSTRING "${entry}" ${start} -1 end)
            if(end STREQUAL "/${REELSMITH_RECORD}")
                string(SUBSTRING "${entry}" 0 ${start} prefix)
                set(root "${prefix}")
                if(NOT EXISTS "${entry}" AND EXISTS "$ENV{DESTDIR}${entry}")
                    set(root "$ENV{DESTDIR}${prefix}")
                endif()
                set(record "${root}/${REELSMITH_RECORD}")
            endif()
        endif()
    endforeach()
endif()
if(NOT EXISTS "${record}")
    message(FATAL_ERROR "Nothing to uninstall: no ${record}")
endif()

file(STRINGS "${record}" lines)
set(folders)
foreach(line ${lines})
    if(line MATCHES "^file (.+)$")
        set(path "${root}/${CMAKE_MATCH_1}")
        if(EXISTS "${path}" OR IS_SYMLINK "${path}")
            message(STATUS "Removing: ${path}")
            file(REMOVE "${path}")
        else()
            message(STATUS "Not there any more: ${path}")
        endif()
    elseif(line MATCHES "^folder (.+)$")
        list(APPEND folders "${CMAKE_MATCH_1}")
    endif()
endforeach()

# Deepest first: a folder's subfolders go before it.
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
    set(path "${root}/${folder}")
    if(folder STREQUAL ".")
        set(path "${root}")
    endif()
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
        file(GLOB inside LIST_DIRECTORIES true "${path}/*" "${path}/.*")
        if(NOT inside)
            message(STATUS "Removing the empty folder: ${path}")
            file(REMOVE_RECURSE "${path}")
        endif()
    endif()
endforeach()

find_program(update_desktop_database update-desktop-database)
if(update_desktop_database AND EXISTS "${root}/share/applications/mimeinfo.cache")
    message(STATUS "Refreshing: ${root}/share/applications/mimeinfo.cache")
    execute_process(COMMAND ${update_desktop_database} -q "${root}/share/applications")
endif()
find_program(gtk_update_icon_cache gtk-update-icon-cache)
if(gtk_update_icon_cache AND EXISTS "${root}/share/icons/hicolor/icon-theme.cache")
    message(STATUS "Refreshing: ${root}/share/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND ${gtk_update_icon_cache} -q -f -t "${root}/share/icons/hicolor")
endif()
