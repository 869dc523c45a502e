# Build-time resources: files whose bytes are linked into the program under a name.
#
# quenvail_embed_resource(<target> <NAME> <file> [DEPENDS dep...])
#   Links the bytes of <file> into <target> (a static library) through the target's one
#   assembler object, which pulls every file in with .incbin, and registers them under
#   <NAME> (a C identifier). The object is rebuilt when any embedded file or DEPENDS file
#   changes; when a file is the output of a custom command of the same folder, that
#   command runs first.
#
# quenvail_resource_table(<target> <output>)
#   Writes <output> at generate time: one line QUENVAIL_RESOURCE(<NAME>) per resource
#   embedded into <target>, wherever it was embedded. The library's lookup source
#   includes it twice (declarations, then the name table).
#
# Why the linker keeps everything: the lookup function and the table live in the same
# static library as the blobs. A program that calls the lookup pulls in the table's
# object file, whose references to the blobs' begin/end symbols pull in the blobs'
# object; a program that never asks for a resource carries none of them.
#
# Why one object: each resource's directives stand in a small file of their own, and one
# assembler source per target includes them all. Starting the sanitizer build's compiler
# once per resource cost half a processor-second each, a minute of a cold two-core build
# for the two hundred pictures; assembling them all at once takes a fraction of one.

function(quenvail_embed_resource target name file)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "Resource name '${name}' must be a C identifier")
  endif()
  get_property(names TARGET ${target} PROPERTY QUENVAIL_RESOURCE_NAMES)
  if(name IN_LIST names)
    message(FATAL_ERROR "Resource ${name} is embedded into ${target} twice")
  endif()
  get_filename_component(file "${file}" ABSOLUTE)
  if(file MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "Resource file path '${file}' holds a quote, backslash or newline")
  endif()

  # One resource's directives: read-only data, 16-byte aligned, begin/end symbols hidden to
  # the outside of the program, and an empty .note.GNU-stack section so the linker
  # keeps the stack non-executable. %-forms keep the directives valid on every ELF target.
  set(sym "quenvail_res_${name}")
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.S")
  file(CONFIGURE OUTPUT "${asm}" @ONLY CONTENT
"/* Generated: the bytes of resource @name@. */
    .section .rodata.@sym@,\"a\",%progbits
    .balign 16
    .globl @sym@_begin
    .hidden @sym@_begin
    .type @sym@_begin, %object
@sym@_begin:
    .incbin \"@file@\"
    .globl @sym@_end
    .hidden @sym@_end
    .type @sym@_end, %object
@sym@_end:
    .size @sym@_begin, @sym@_end - @sym@_begin
    .section .note.GNU-stack,\"\",%progbits
")
  # The target's assembler source, written at generate time once every resource of the
  # target is known: one #include of each resource's directives.
  set(blobs "${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}_blobs.S")
  if(NOT names)
    set(includes "$<TARGET_PROPERTY:${target},QUENVAIL_RESOURCE_NAMES>")
    file(GENERATE OUTPUT "${blobs}" CONTENT
"/* Generated: the bytes of every resource embedded into ${target}. */
#include \"$<JOIN:${includes},.S\"\n#include \">.S\"
")
    set_source_files_properties("${blobs}" PROPERTIES GENERATED TRUE)
    target_sources(${target} PRIVATE "${blobs}")
  endif()
  set_property(SOURCE "${blobs}" APPEND PROPERTY OBJECT_DEPENDS "${asm};${file};${A_DEPENDS}")
  set_property(TARGET ${target} APPEND PROPERTY QUENVAIL_RESOURCE_NAMES ${name})
endfunction()

function(quenvail_resource_table target output)
  set(names "$<TARGET_PROPERTY:${target},QUENVAIL_RESOURCE_NAMES>")
  file(GENERATE OUTPUT "${output}" CONTENT
"// Generated: the resources embedded into ${target}.
$<$<BOOL:${names}>:QUENVAIL_RESOURCE($<JOIN:${names},)\nQUENVAIL_RESOURCE(>)>
")
endfunction()
