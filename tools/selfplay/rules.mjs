// The referee's view of the game, kept with the chessops rules library (independent of the
// engines): move parsing in UCI notation, legality, game end and repetition keys.
import { Chess, castlingSide, normalizeMove } from 'chessops/chess';
import { parseFen, makeFen, INITIAL_FEN } from 'chessops/fen';
import { parseUci, makeUci, squareFile } from 'chessops/util';

export { INITIAL_FEN };

export function positionFromFen(fen) {
  const setup = parseFen(fen);
  if (setup.isErr) throw new Error(`bad FEN ${fen}: ${setup.error.message}`);
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) throw new Error(`illegal position ${fen}: ${pos.error.message}`);
  return pos.value;
}

// The chessops move for a UCI text, or an error text. In standard chess castling is written
// as the king's two-square move (e1g1); in Chess960 as the king taking its own rook (e1h1).
export function parseEngineMove(pos, text, chess960) {
  if (!/^[a-h][1-8][a-h][1-8][nbrq]?$/.test(text)) return { error: `"${text}" is not a move in UCI notation` };
  const raw = parseUci(text);
  if (!raw) return { error: `"${text}" is not a move in UCI notation` };
  let move = raw;
  const side = castlingSide(pos, raw);
  if (side) {
    if (chess960) {
      const rook = pos.castles.rook[pos.turn][side];
      if (raw.to !== rook) return { error: `castling "${text}" must name the rook's square in Chess960` };
    } else {
      const kingFile = side === 'h' ? 6 : 2;
      if (squareFile(raw.to) !== kingFile) return { error: `castling "${text}" must name the king's destination` };
      move = normalizeMove(pos, raw);
    }
  }
  if (!pos.isLegal(move)) return { error: `"${text}" is illegal in ${makeFen(pos.toSetup())}` };
  return { move };
}

// The text the engines expect for a move already played.
export function engineMoveText(pos, move, chess960) {
  const side = castlingSide(pos, move);
  if (side && !chess960) {
    const rank = pos.turn === 'white' ? 0 : 7;
    const to = rank * 8 + (side === 'h' ? 6 : 2);
    return makeUci({ from: move.from, to });
  }
  return makeUci(move);
}

// Key of a position for the repetition count: board, side, castling, and an en-passant
// square only when the capture is legal.
export function repetitionKey(pos) {
  const setup = pos.toSetup();
  let ep = '-';
  if (pos.epSquare !== undefined) {
    for (const [from, dests] of pos.allDests()) {
      const piece = pos.board.get(from);
      if (piece && piece.role === 'pawn' && dests.has(pos.epSquare)) {
        ep = String(pos.epSquare);
        break;
      }
    }
  }
  return [makeFen({ ...setup, epSquare: undefined }, { epd: true }), ep].join('|');
}

// The end of the game by the rules, or null: { result: '1-0' | '0-1' | '1/2-1/2', reason }.
export function gameEnd(pos, repetitions) {
  if (pos.isCheckmate()) return { result: pos.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' };
  if (pos.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  if (repetitions >= 3) return { result: '1/2-1/2', reason: 'threefold repetition' };
  return null;
}

export function fenOf(pos) {
  return makeFen(pos.toSetup());
}

// Chess960 start position number n (0..959) in Shredder-FEN form, by the standard numbering.
export function chess960Fen(n) {
  const rank = new Array(8).fill(null);
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  let r = n;
  rank[[1, 3, 5, 7][r % 4]] = 'B';
  r = Math.floor(r / 4);
  rank[[0, 2, 4, 6][r % 4]] = 'B';
  r = Math.floor(r / 4);
  rank[free()[r % 6]] = 'Q';
  r = Math.floor(r / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][r];
  const f = free();
  rank[f[knights[0]]] = 'N';
  rank[f[knights[1]]] = 'N';
  const rest = free();
  rank[rest[0]] = 'R';
  rank[rest[1]] = 'K';
  rank[rest[2]] = 'R';
  const white = rank.join('');
  const files = 'abcdefgh';
  const castling = files[rest[2]].toUpperCase() + files[rest[0]].toUpperCase() + files[rest[2]] + files[rest[0]];
  return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w ${castling} - 0 1`;
}
