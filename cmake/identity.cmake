# The program file's identity: app/main.cpp embeds its version and icons as ELF notes
# (kit/storage/app_identity.h), so it is compiled again when an icon changes.
set(SPYGLINT_IDENTITY_ICONS
    ${CMAKE_SOURCE_DIR}/icons/spyglint-16.png
    ${CMAKE_SOURCE_DIR}/icons/spyglint-32.png)
# The version is the project's (project(... VERSION) in CMakeLists.txt), as the package's is.
target_compile_definitions(spyglint PRIVATE
    "SPYGLINT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}"
    "SPYGLINT_VERSION_MIDDLE=${PROJECT_VERSION_MINOR}"
    "SPYGLINT_VERSION_MINOR=${PROJECT_VERSION_PATCH}"
    "SPYGLINT_ICON_16=\"${CMAKE_SOURCE_DIR}/icons/spyglint-16.png\""
    "SPYGLINT_ICON_32=\"${CMAKE_SOURCE_DIR}/icons/spyglint-32.png\"")
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/main.cpp PROPERTIES
    OBJECT_DEPENDS "${SPYGLINT_IDENTITY_ICONS}")
