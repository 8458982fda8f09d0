// Opening lines in UCI notation for varied games, and Chess960 start position numbers.
export const OPENINGS = [
  { name: 'Ruy Lopez', moves: 'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6' },
  { name: 'Sicilian Najdorf', moves: 'e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6' },
  { name: "Queen's Gambit Declined", moves: 'd2d4 d7d5 c2c4 e7e6 b1c3 g8f6' },
  { name: 'French Winawer', moves: 'e2e4 e7e6 d2d4 d7d5 b1c3 f8b4' },
  { name: "King's Indian", moves: 'd2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6' },
  { name: 'Caro-Kann', moves: 'e2e4 c7c6 d2d4 d7d5 e4e5 c8f5' },
  { name: 'English', moves: 'c2c4 e7e5 b1c3 g8f6 g2g3' },
  { name: 'Italian', moves: 'e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3' },
  { name: 'Scandinavian', moves: 'e2e4 d7d5 e4d5 d8d5 b1c3 d5a5' },
  { name: "King's Gambit", moves: 'e2e4 e7e5 f2f4 e5f4 g1f3' },
  { name: 'Dutch', moves: 'd2d4 f7f5 g2g3 g8f6 f1g2' },
  { name: 'Petroff', moves: 'e2e4 e7e5 g1f3 g8f6 f3e5 d7d6 e5f3 f6e4' },
];

export const CHESS960_POSITIONS = [0, 105, 247, 333, 459, 600, 711, 959];
