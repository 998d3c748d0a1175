#include "structure/atom_record.h"

AtomRecord::AtomRecord()
    : m_serial(0),
      m_atom_name{},
      m_residue_name{},
      m_chain_id(' '),
      m_pocket_id(0),
      m_residue_number(0),
      m_x(0.0),
      m_y(0.0),
      m_z(0.0) {}
