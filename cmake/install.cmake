# What `cmake --install` puts below the prefix: the two programs, the desktop
# entry, the AppStream metainfo, the icons, the help book, the manual
# pages, the shell completions and the libraries' licence texts. The desktop program finds its help book at
# <bin>/../share/tarnwick/help, so the data folder stays beside bin.
include(GNUInstallDirs)

set(TARNWICK_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS tarnwick-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/man/tarnwick-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Shell completions, where each shell looks for them.
install(FILES res/completions/tarnwick-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarnwick-cli)
install(FILES res/completions/_tarnwick-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES res/completions/tarnwick-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Everything that belongs to the desktop program only comes with it.
if(TARGET tarnwick)
  install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES res/man/tarnwick.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES res/tarnwick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES res/org.tarnwick.Tarnwick.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES res/icons/tarnwick.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size ${TARNWICK_ICON_SIZES})
    install(FILES res/icons/tarnwick-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tarnwick.png)
  endforeach()
  install(DIRECTORY res/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick/help)
endif()

# The licence texts of the libraries both programs use, as the About box
# names them (engine/library_credits.cpp): the notices of the BSD-licensed
# libraries and of libgsm as their copyright files state them, and the GNU
# licences from the system's common licences.
set(TARNWICK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
install(DIRECTORY res/licenses/ DESTINATION ${TARNWICK_DOC_DIR}/licenses)
foreach(name GPL-2 GPL-3 LGPL-2 LGPL-2.1 LGPL-3)
  set(text /usr/share/common-licenses/${name})
  if(EXISTS ${text})
    install(FILES ${text} DESTINATION ${TARNWICK_DOC_DIR}/licenses)
  else()
    message(WARNING "${text} is missing: the ${name} text is not installed")
  endif()
endforeach()

# Installs into a temporary prefix and checks the result: every file, the
# validators of the desktop entry and the metainfo, the help book's links,
# and the installed command-line program at work.
if(TARNWICK_TESTS)
  add_test(NAME install_tree
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh
                   ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
                   $<IF:$<TARGET_EXISTS:tarnwick>,with-app,without-app>
                   ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR} ${CMAKE_INSTALL_MANDIR}
                   "${TARNWICK_ICON_SIZES}")
  set_tests_properties(install_tree PROPERTIES TIMEOUT 300)
endif()
