/*
 * The standard dispatch ids, as the control's type library source takes them
 * (see olectl.h beside this file).
 */
#ifndef ORX_WIDL_IDISPIDS_H
#define ORX_WIDL_IDISPIDS_H
#endif
