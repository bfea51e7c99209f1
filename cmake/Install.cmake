# Installed layout: the program with its icon library, style sheet and Templates/ together in
# <prefix>/lib/zentavo (it looks for them beside itself), a link <prefix>/bin/zentavo, the
# desktop entry and the icon in the hicolor theme. A program under /usr, /usr/local, /opt or
# ~/.local keeps its data in the user's folders; see model/ZentavoFolders.h.

set(ZENTAVO_INSTALL_DIR lib/zentavo)

if(TARGET Zentavo)
  install(TARGETS Zentavo RUNTIME DESTINATION ${ZENTAVO_INSTALL_DIR})
  if(TARGET zentavo_icl)
    install(FILES ${ZENTAVO_OUTPUT_DIR}/Zentavo.icl DESTINATION ${ZENTAVO_INSTALL_DIR})
    foreach(size ${ZENTAVO_HICOLOR_SIZES})
      install(FILES ${ZENTAVO_HICOLOR_DIR}/${size}x${size}/apps/zentavo.png
              DESTINATION share/icons/hicolor/${size}x${size}/apps)
    endforeach()
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/default.css)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/default.css DESTINATION ${ZENTAVO_INSTALL_DIR})
  endif()
  if(TARGET InvoiceLindra)
    install(TARGETS InvoiceLindra
            LIBRARY DESTINATION ${ZENTAVO_INSTALL_DIR}/Templates
            RUNTIME DESTINATION ${ZENTAVO_INSTALL_DIR}/Templates)
  endif()

  # The link and the desktop entry name the prefix the files really land in (cmake --install
  # --prefix, or /usr in the package), so they are written at install time. The entry's Exec is
  # absolute: ~/.local/bin is on the search path only from the next login.
  install(CODE [[
    set(zentavo_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${zentavo_root}/bin")
    file(REMOVE "${zentavo_root}/bin/zentavo")
    file(CREATE_LINK ../lib/zentavo/Zentavo "${zentavo_root}/bin/zentavo" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${zentavo_root}/bin/zentavo")
    message(STATUS "Installing: ${zentavo_root}/bin/zentavo -> ../lib/zentavo/Zentavo")
  ]])
  set(ZENTAVO_DESKTOP_IN ${CMAKE_SOURCE_DIR}/resources/desktop/zentavo.desktop.in)
  install(CODE "set(ZENTAVO_DESKTOP_IN \"${ZENTAVO_DESKTOP_IN}\")")
  install(DIRECTORY DESTINATION ${ZENTAVO_INSTALL_DIR}/Templates)
  install(CODE [[
    # Exec is a command line: a path with blanks or other reserved characters is quoted.
    set(zentavo_path "${CMAKE_INSTALL_PREFIX}/bin/zentavo")
    set(zentavo_exec "${zentavo_path}")
    if(NOT zentavo_path MATCHES "^[A-Za-z0-9/._+-]+$")
      string(REPLACE "\\" "\\\\" zentavo_exec "${zentavo_exec}")
      foreach(c "\"" "`" "$")
        string(REPLACE "${c}" "\\${c}" zentavo_exec "${zentavo_exec}")
      endforeach()
      set(zentavo_exec "\"${zentavo_exec}\"")
    endif()
    # Both values are strings of the entry, where a backslash is written doubled.
    string(REPLACE "\\" "\\\\" ZENTAVO_DESKTOP_EXEC "${zentavo_exec}")
    string(REPLACE "\\" "\\\\" ZENTAVO_DESKTOP_TRYEXEC "${zentavo_path}")
    set(zentavo_entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/zentavo.desktop")
    configure_file("${ZENTAVO_DESKTOP_IN}" "${zentavo_entry}" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${zentavo_entry}")
    message(STATUS "Installing: ${zentavo_entry}")
  ]])
endif()

# cmake --build build --target package: a Debian package that installs to /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentavo)
set(CPACK_PACKAGE_VENDOR Velqor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Time tracking and invoicing for projects")
set(CPACK_PACKAGE_DESCRIPTION "Zentavo records the hours spent on projects with timers, shows them
in an editable hour table, makes reports and invoices with PDF output, and keeps
shared projects in step through a cloud service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The link and the desktop entry are written for the prefix the package installs to.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zentavo developers <zentavo@velqor.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velqor.invalid/zentavo")
# Libraries the program links, with versions from dpkg-shlibdeps; the rest is what it loads or
# uses at run time: the fonts it draws with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6, libqt6gui6, libqt6widgets6, libqt6printsupport6, libqt6network6, libqt6dbus6, libqt6svg6, libqt6svgwidgets6, libcurl4, libssl3, zlib1g, libjpeg62-turbo, libxss1, fonts-font-awesome, fonts-crosextra-carlito, fonts-liberation2")
include(CPack)
