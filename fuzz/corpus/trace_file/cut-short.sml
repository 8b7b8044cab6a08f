// 10:00:00.000 host -> handler  tx 0x0001
S2F111 W
<L[2]
  <A[4] "LO