# The program file's identity: app/main.cpp embeds the program icons as ELF notes
# (kit/storage/app_identity.h), so it is compiled again when an icon changes.
set(SPYGLINT_IDENTITY_ICONS
    ${CMAKE_SOURCE_DIR}/icons/spyglint-16.png
    ${CMAKE_SOURCE_DIR}/icons/spyglint-32.png)
target_compile_definitions(spyglint PRIVATE
    "SPYGLINT_ICON_16=\"${CMAKE_SOURCE_DIR}/icons/spyglint-16.png\""
    "SPYGLINT_ICON_32=\"${CMAKE_SOURCE_DIR}/icons/spyglint-32.png\"")
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/main.cpp PROPERTIES
    OBJECT_DEPENDS "${SPYGLINT_IDENTITY_ICONS}")
