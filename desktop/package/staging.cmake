# Run by CPack between laying out the package's files and packing them (CPACK_PRE_BUILD_SCRIPTS):
# what Debian asks of a package beyond `cmake --install`. Manual pages and the changelog are
# compressed (gzip -9n: the same bytes on every build), and the copyright file sits beside the
# changelog in /usr/share/doc/reelsmith.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/share/man/man1")
    message(FATAL_ERROR "no manual pages in ${root}: the package's layout changed")
endif()

function(compress file)
    execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip ${file}: ${status}")
    endif()
endfunction()

file(GLOB pages "${root}/share/man/man*/*.[0-9]")
foreach(page ${pages})
    compress("${page}")
endforeach()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/copyright" "${CMAKE_CURRENT_LIST_DIR}/changelog"
     DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress("${doc}/changelog")
