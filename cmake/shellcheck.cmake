# The target "shellcheck": tools/shellcheck, which fails on any finding of
# Debian's shellcheck in a shell script of the checkout. The lint preset
# builds it.
add_custom_target(shellcheck COMMAND sh ${PROJECT_SOURCE_DIR}/tools/shellcheck
  COMMENT "Checking the shell scripts" VERBATIM)
