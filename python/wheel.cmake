# Builds the wheel that carries the library (cmake -P): copies the package
# into WORK_DIR with LIBRARY beside it as LIBRARY_NAME and the compiled
# helpers ACCEL (when built), without their debug information, and runs
# python3 -m build offline, writing the wheel to WHEEL_DIR.
file(REMOVE_RECURSE ${WORK_DIR} ${WHEEL_DIR})
file(COPY ${SOURCE_DIR}/pyproject.toml ${SOURCE_DIR}/setup.py DESTINATION ${WORK_DIR})
file(COPY ${SOURCE_DIR}/vq42xx DESTINATION ${WORK_DIR} PATTERN __pycache__ EXCLUDE)
set(carried ${WORK_DIR}/vq42xx/${LIBRARY_NAME})
file(COPY_FILE ${LIBRARY} ${carried})
if(ACCEL)
  get_filename_component(accel_name ${ACCEL} NAME)
  file(COPY_FILE ${ACCEL} ${WORK_DIR}/vq42xx/${accel_name})
  list(APPEND carried ${WORK_DIR}/vq42xx/${accel_name})
endif()
if(STRIP)
  execute_process(COMMAND ${STRIP} --strip-debug ${carried} COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(
  COMMAND ${PYTHON} -m build --no-isolation --wheel --outdir ${WHEEL_DIR} ${WORK_DIR}
  OUTPUT_FILE ${WORK_DIR}/build.log ERROR_FILE ${WORK_DIR}/build.log
  RESULT_VARIABLE failed)
if(failed)
  file(READ ${WORK_DIR}/build.log log)
  message(FATAL_ERROR "python3 -m build failed:\n${log}")
endif()
