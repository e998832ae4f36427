# What `cmake --install` lays down on Linux: the program in bin/, its desktop entry and the bundle
# icons in the freedesktop places, all named after the application's identifier. Test programs
# have no install rules.
# A tree without the window (QF_GUI off) has no program to install.
if(NOT TARGET quillforge)
  return()
endif()
include(GNUInstallDirs)

# The variables below stay in this block.
block()
# The entry starts the program by its full path, which only the install knows (--prefix, and the
# folder it runs in for a relative one); it is written first, so that a path it cannot name gets
# nothing installed.
set(entry ${PROJECT_BINARY_DIR}/${QF_APP_ID}.desktop)
install(CODE "
  include([==[${PROJECT_SOURCE_DIR}/tools/desktop_entry.cmake]==])
  qf_write_desktop_entry(
    PREFIX \"\${CMAKE_INSTALL_PREFIX}\"
    BINDIR [==[${CMAKE_INSTALL_BINDIR}]==]
    TEMPLATE [==[${PROJECT_SOURCE_DIR}/icons/desktop-entry.in]==]
    ENTRY [==[${entry}]==]
    NAME [==[${PROJECT_NAME}]==]
    COMMENT [==[${PROJECT_DESCRIPTION}]==]
    APP_ID [==[${QF_APP_ID}]==])")
install(TARGETS quillforge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME ${QF_APP_ID}.png)
endforeach()

install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endblock()
