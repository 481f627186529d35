# Checks which shared libraries a program asks the loader for (the NEEDED entries of its
# dynamic section, read by objdump):
#   cmake -DPROGRAM=file -DOBJDUMP=objdump -DEXPECT=none|toolkit -P toolkit_libraries.cmake
# EXPECT=none fails when the program needs a library of the toolkit (wxWidgets, GTK, GDK);
# EXPECT=toolkit fails when it needs none, which shows that the check sees them.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED[ \t]+[^\n]+" needed "${dump}")
if(NOT needed)
    message(FATAL_ERROR "${PROGRAM} needs no shared library: not a dynamic program?")
endif()
set(toolkit)
foreach(entry ${needed})
    string(REGEX REPLACE "NEEDED[ \t]+" "" library "${entry}")
    if(library MATCHES "^lib(wx_|gtk-|gdk-|gdk_pixbuf)")
        list(APPEND toolkit ${library})
    endif()
endforeach()
if(EXPECT STREQUAL "none" AND toolkit)
    message(FATAL_ERROR "${PROGRAM} loads the toolkit: ${toolkit}")
elseif(EXPECT STREQUAL "toolkit" AND NOT toolkit)
    message(FATAL_ERROR "${PROGRAM} loads no toolkit library that the check knows")
endif()
