// Start-up of a .COM program. DOS loads the file at offset 100h of one
// segment, with CS, DS, ES and SS all on it and the program segment prefix
// (PSP) below the file. It clears no memory, and sets SP to the top of the
// segment or of the memory it gave, whichever is lower, leaving the high half
// of ESP as it found it: the compiled code addresses the stack through ESP.
	.code16
	.section .text.start, "ax"
	.globl _start
_start:
	cld
	// The memory DOS gave ends below the paragraph (16 bytes) whose number
	// the PSP holds; the image, .bss and stack need dos_paragraphs of it.
	mov dos_memory_end, %bx
	mov %cs, %ax
	sub %ax, %bx
	cmp $dos_paragraphs, %bx
	jb too_little_memory

	mov $__bss_start, %di
	mov $__bss_end, %cx
	sub %di, %cx
	xor %al, %al
	rep stosb

	movl $__stack_top, %esp

	// Ctrl+C during a DOS call ends the run with status 1, not DOS's 0: the
	// text is cut. A critical error (a drive that is not ready) fails the call
	// (83), so that it is reported, instead of DOS asking the user whether to
	// abort, which would also end the run with 0. DOS puts both back at exit.
	mov $0x2523, %ax
	mov $break_pressed, %dx
	int $0x21
	mov $0x2524, %ax
	mov $critical_error, %dx
	int $0x21

	calll dos_arguments
	pushl $dos_argv
	pushl %eax
	calll main
	mov $0x4c, %ah
	int $0x21

break_pressed:
	mov $0x4c01, %ax
	int $0x21

critical_error:
	mov $3, %al
	iret

	// Nothing compiled can run without its stack and .bss: say so and end
	// with DOS's number for too little memory.
too_little_memory:
	mov $0x4000, %ax
	mov $2, %bx
	mov $too_little_memory_end - too_little_memory_text, %cx
	mov $too_little_memory_text, %dx
	int $0x21
	mov $0x4c01, %ax
	int $0x21
too_little_memory_text:
	.ascii "ERR: cannot run 8"
too_little_memory_end:

	// No stack of another kind to mark; the note keeps the linker quiet.
	.section .note.GNU-stack, "", @progbits
