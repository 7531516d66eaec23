// The decoded form of a program text.
