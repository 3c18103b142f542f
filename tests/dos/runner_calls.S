// The two calls of the test runner that C++ cannot make in one segment.
	.code16
	.text

// int dos_exec(const char* program, const void* parameters): runs the
// program (INT 21h 4B00h) and returns 0, or DOS's error number. DOS keeps no
// register across it, SS:SP included; only CS:IP comes back.
	.globl dos_exec
dos_exec:
	pushl %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	push %ds
	push %es
	movl 24(%esp), %edx
	movl 28(%esp), %ebx
	movl %esp, %cs:saved_esp
	// The program starts with the FLAGS it is called with, and DOSBox's
	// have IOPL 3: cleared, as a 386 has them after a reset, so that the
	// tool's processor check must set them itself to see a 386.
	pushf
	pop %ax
	and $0x8fff, %ax
	push %ax
	popf
	mov $0x4b00, %ax
	int $0x21
	mov %cs, %bx
	mov %bx, %ss
	movl %cs:saved_esp, %esp
	cld
	jc 1f
	xor %ax, %ax
1:	movzwl %ax, %eax
	pop %es
	pop %ds
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	retl

// void dos_read_far(void* to, unsigned segment, unsigned size): copies
// `size` bytes from offset 0 of another segment (the text screen).
	.globl dos_read_far
dos_read_far:
	pushl %esi
	pushl %edi
	push %ds
	movl 14(%esp), %edi
	movl 18(%esp), %eax
	movl 22(%esp), %ecx
	xorl %esi, %esi
	mov %ax, %ds
	addr32 rep movsb
	pop %ds
	popl %edi
	popl %esi
	retl

	.data
saved_esp:
	.long 0

	.section .note.GNU-stack, "", @progbits
