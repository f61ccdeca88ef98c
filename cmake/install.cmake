# `make install` (cmake --install, with PREFIX and DESTDIR): the program file in a folder of its
# own with its "icons" beside it, where it finds its pictures, a link to it in bin, a desktop
# entry that opens the launcher, and the program icon where desktops look for icons.
#
#   PREFIX/lib/spyglint/spyglint           the program file
#   PREFIX/lib/spyglint/icons/*.png        the pictures it reads
#   PREFIX/bin/spyglint                    -> ../lib/spyglint/spyglint
#   PREFIX/share/applications/spyglint.desktop
#   PREFIX/share/icons/hicolor/NxN/apps/spyglint.png
#   PREFIX/share/metainfo/com.quorvane.spyglint.metainfo.xml   its AppStream entry
#   PREFIX/share/man/man1/spyglint.1
#   PREFIX/share/doc/spyglint/README.md    the README, which the man page points to
#
# scripts/uninstall takes the same files away.
install(TARGETS spyglint RUNTIME DESTINATION lib/spyglint)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/icons/ DESTINATION lib/spyglint/icons
        FILES_MATCHING PATTERN "*.png" PATTERN "src" EXCLUDE)
foreach(size 16 32 48)
    install(FILES ${CMAKE_SOURCE_DIR}/icons/spyglint-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME spyglint.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.quorvane.spyglint.metainfo.xml
        DESTINATION share/metainfo)
# Uncompressed: a package compresses it as its rules ask (scripts/make-deb).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/spyglint.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/spyglint)

# The link and the desktop entry name the installed program by its final path, which is known
# only when installing (--prefix may differ from the configured one).
install(CODE "set(SPYGLINT_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/spyglint.desktop\")")
install(CODE [[
    set(spyglint_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

    file(MAKE_DIRECTORY "${spyglint_root}/bin")
    message(STATUS "Installing: ${spyglint_root}/bin/spyglint")
    file(CREATE_LINK ../lib/spyglint/spyglint "${spyglint_root}/bin/spyglint" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${spyglint_root}/bin/spyglint")

    # The Exec value by the Desktop Entry rules: an argument with a reserved character is quoted,
    # with \ " ` $ escaped inside the quotes; then the value's own escape of \, and %% for %.
    set(exec "${CMAKE_INSTALL_PREFIX}/bin/spyglint")
    if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
        set(exec "\"${exec}\"")
    endif()
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")

    file(READ "${SPYGLINT_DESKTOP_TEMPLATE}" entry)
    string(REPLACE "\nExec=spyglint\n" "\nExec=${exec}\n" entry "${entry}")
    set(entry_path "${spyglint_root}/share/applications/spyglint.desktop")
    message(STATUS "Installing: ${entry_path}")
    file(WRITE "${entry_path}" "${entry}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry_path}")
]])
