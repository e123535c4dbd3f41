# The page in a browser, built by the main build where Emscripten (emcmake),
# node and the page's npm packages (web/node_modules, from
# scripts/setup-web.sh) are found, into web/ of the build, and installed
# under share/artificial-society/web. Elsewhere the build goes on without it,
# and so do the sanitizer builds, whose instruments the page has none of.
find_program(SOCIETY_EMCMAKE emcmake)
find_program(SOCIETY_NODE node)
set(SOCIETY_PAGE_DIR ${CMAKE_BINARY_DIR}/web)
if(NOT SOCIETY_SANITIZE AND SOCIETY_EMCMAKE AND SOCIETY_NODE
   AND EXISTS ${PROJECT_SOURCE_DIR}/web/node_modules/uplot/LICENSE)
  include(ExternalProject)
  # Debian's emscripten finds its JavaScript helpers where Debian puts node's
  # modules, which a node from elsewhere does not search.
  set(environment ${CMAKE_COMMAND} -E env "NODE_PATH=$ENV{NODE_PATH}:/usr/share/nodejs")
  # Under make, the page's build shares the main build's jobs.
  if(CMAKE_GENERATOR MATCHES "Make")
    set(build $(MAKE))
  else()
    set(build ${CMAKE_COMMAND} --build <BINARY_DIR>)
  endif()
  ExternalProject_Add(society_page
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/web
    BINARY_DIR ${CMAKE_BINARY_DIR}/web-engine
    CONFIGURE_COMMAND ${environment} ${SOCIETY_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR>
                      -B <BINARY_DIR> -DSOCIETY_PAGE_DIR=${SOCIETY_PAGE_DIR}
                      -DSOCIETY_WERROR=${SOCIETY_WERROR}
                      -DSOCIETY_UNITY_BUILD=${SOCIETY_UNITY_BUILD}
                      -DSOCIETY_UNITY_BUILD_BATCH_SIZE=${SOCIETY_UNITY_BUILD_BATCH_SIZE}
    BUILD_COMMAND ${environment} ${build}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
  install(DIRECTORY ${SOCIETY_PAGE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/artificial-society/web)
elseif(NOT SOCIETY_SANITIZE)
  message(STATUS "The page is not built: it needs emcmake, node and web/node_modules "
                 "(bash scripts/setup-web.sh)")
endif()
