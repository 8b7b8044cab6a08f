S2F105 W <B 0x01>.
S1F65 W
<L[4] <A "a"> <A[0]> <BOOLEAN T> <U2 1 2>>
.
