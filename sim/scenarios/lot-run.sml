# lot-run.sml: one lot, from the handler's start to its lot end.
#
#   orx-handler-sim --scenario sim/scenarios/lot-run.sml unix:/tmp/orx-board.sock
#
# Once the host has answered the handler's announcement (S1F66), the handler
# reports that it runs, takes a lot, shows on its panel display how many
# devices it has tested (page 0, field 4), ends the lot with 322 devices of
# 500 and stops. A lot start or lot end the host asks for is accepted, and a
# lot start the host asks for also starts the handler.

ack S2F111 0                              # lot start accepted
ack S2F119 0                              # lot end accepted
on S2F111 send S2F105 W <B 1>.            # the host's lot start: the handler runs

on S1F66 after 1 s send S2F105 W <B 1>.   # start: running
on S1F66 after 2 s send S2F151            # lot start: the device count goes to 0
  <L[2]
    <I2[4] 2 0 4 1>                       # typ 2 (a field value), page 0, field 4, sw 1
    <I4[2] 0 0>                           # the value, add
  >.
on S1F66 after 3 s send S2F151 <L <I2 2 0 4 1> <I4 120 0>>.
on S1F66 after 4 s send S2F151 <L <I2 2 0 4 1> <I4 250 0>>.
on S1F66 after 5 s send S2F151 <L <I2 2 0 4 1> <I4 322 0>>.
on S1F66 after 6 s send S2F117 W          # lot end: 322 devices of 500
  <L[3] <B 1> <U2 322> <U2 500>>.
on S1F66 after 7 s send S2F107 W <B 1>.   # stop

# The statistics the host asks for (SttdtRequestCall, every item): the
# counts of this lot (item 1 H[0..5], item 3 G[0..2], item 8 V[0..17]), the
# time stamp, and the codes counted (item 5: BN007 once; item 6: AL005 three
# times, JM018 twice), echoed as set 1.
on S6F103 reply S6F104
  <L[11] <B 1> <B 9> <A "LOT-A">
    <U4[6] 322 300 4 22 2 1>
    <U4 1797000000>
    <U4[3] 500 322 178>
    <U4 0>
    <U4[2] 0x424E0007 1>
    <U4[4] 0x414C0005 3 0x4A4D0012 2>
    <U4[16] 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0>
    <U4[18] 120 95 60 47 0 0 0 0 0 0 0 0 0 0 0 0 0 0>>.
