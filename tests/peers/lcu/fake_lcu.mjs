// A fake League client for the tests: its HTTPS API and event WebSocket on one loopback port,
// both behind basic authentication as "riot", scripted through standard input.
//
//   node fake_lcu.mjs --password PW [--cert server.pem --key server.key | --plain]
//                     [--champions champion-summary.json] [--session session.json]
//                     [--no-keep-alive]   (every answer closes its connection)
//
// Prints one JSON object per line on standard output: {"ready":<port>} once listening, then
// {"subscribed":<topic>} for each subscription, {"count":N} and {"done":<cmd>} for commands.
// Commands, one JSON object per line on standard input:
//   {"cmd":"session","data":<session or null>}       what GET /lol-champ-select/v1/session answers (null: 404)
//   {"cmd":"champion","id":N,"doc":<document|null>}  what GET /lol-game-data/assets/v1/champions/N.json answers
//   {"cmd":"event","uri":U,"eventType":T,"data":D}   an event frame [8,topic,{data,eventType,uri}] to subscribers
//   {"cmd":"text","text":S} / {"cmd":"binary"} / {"cmd":"ping"}   other messages to subscribers
//   {"cmd":"close"}      a Close message to every socket;  {"cmd":"drop"}  destroy every connection
//   {"cmd":"close then hold"}   a Close (1001) to every socket, which then holds its connection
//                               open unread: no answer is taken, no close_notify, no FIN
//   {"cmd":"count","path":P}   how many requests reached P;  {"cmd":"stop"}  close everything and exit
// Test routes: GET /test/status/<code> answers that status with body "{}" (204: no body);
// GET /test/body/<name> answers 200 with a fixed body: "null", "empty", "garbage".

import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { createInterface } from 'node:readline';
import { WebSocketServer } from 'ws';

const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : undefined;
};
const plain = args.includes('--plain');
const keepAlive = !args.includes('--no-keep-alive');
const password = option('password') ?? '';
const expectedAuth = 'Basic ' + Buffer.from(`riot:${password}`).toString('base64');
const topic = 'OnJsonApiEvent_lol-champ-select_v1_session';

const champions = new Map();
if (option('champions')) {
  for (const entry of JSON.parse(readFileSync(option('champions'), 'utf8'))) {
    champions.set(String(entry.id), entry);
  }
}
let session = option('session') ? JSON.parse(readFileSync(option('session'), 'utf8')) : null;
const counts = new Map();
const sockets = new Set();
const connections = new Set();

const say = (value) => process.stdout.write(JSON.stringify(value) + '\n');

function answer(res, status, body) {
  if (!keepAlive) res.setHeader('Connection', 'close');
  if (body === undefined) {
    res.writeHead(status);
    res.end();
    return;
  }
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

function onRequest(req, res) {
  const path = req.url;
  counts.set(path, (counts.get(path) ?? 0) + 1);
  if (req.headers.authorization !== expectedAuth) return answer(res, 401, { message: 'unauthorized' });
  if (req.method !== 'GET') return answer(res, 405, {});
  if (path === '/lol-champ-select/v1/session') {
    return session === null ? answer(res, 404, { message: 'no session' }) : answer(res, 200, session);
  }
  const champion = /^\/lol-game-data\/assets\/v1\/champions\/(\d+)\.json$/.exec(path);
  if (champion) {
    const doc = champions.get(champion[1]);
    return doc === undefined || doc === null ? answer(res, 404, {}) : answer(res, 200, doc);
  }
  const status = /^\/test\/status\/(\d+)$/.exec(path);
  if (status) return Number(status[1]) === 204 ? answer(res, 204) : answer(res, Number(status[1]), {});
  const body = { '/test/body/null': 'null', '/test/body/empty': '', '/test/body/garbage': '{"a":' }[path];
  if (body !== undefined) return answer(res, 200, body);
  return answer(res, 404, {});
}

const server = plain
  ? http.createServer(onRequest)
  : https.createServer({ cert: readFileSync(option('cert')), key: readFileSync(option('key')) }, onRequest);
server.on('connection', (socket) => {
  connections.add(socket);
  socket.on('close', () => connections.delete(socket));
});
server.on('secureConnection', (socket) => {
  connections.add(socket);
  socket.on('close', () => connections.delete(socket));
});

const wss = new WebSocketServer({ noServer: true });
server.on('upgrade', (req, socket, head) => {
  counts.set('upgrade', (counts.get('upgrade') ?? 0) + 1);
  if (req.headers.authorization !== expectedAuth) {
    socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    sockets.add(ws);
    ws.subscribed = false;
    ws.raw = socket;
    ws.on('close', () => sockets.delete(ws));
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      let message;
      try {
        message = JSON.parse(data.toString());
      } catch {
        return;
      }
      if (Array.isArray(message) && message[0] === 5) {
        ws.subscribed = message[1] === topic;
        say({ subscribed: message[1] });
      }
    });
  });
});

const subscribers = () => [...sockets].filter((ws) => ws.subscribed);

function run(command) {
  switch (command.cmd) {
    case 'session':
      session = command.data;
      break;
    case 'champion':
      champions.set(String(command.id), command.doc);
      break;
    case 'event': {
      const payload = { data: command.data ?? null, eventType: command.eventType, uri: command.uri };
      for (const ws of subscribers()) ws.send(JSON.stringify([8, topic, payload]));
      break;
    }
    case 'text':
      for (const ws of subscribers()) ws.send(command.text);
      break;
    case 'binary':
      for (const ws of subscribers()) ws.send(Buffer.from([1, 2, 3]), { binary: true });
      break;
    case 'ping':
      for (const ws of subscribers()) ws.ping();
      break;
    case 'close':
      for (const ws of sockets) ws.close();
      break;
    case 'close then hold':
      // Written by hand past the library, which would end the connection once it is answered.
      for (const ws of sockets) {
        ws.raw.write(Buffer.from([0x88, 0x02, 0x03, 0xe9]));
        ws.raw.pause();
      }
      break;
    case 'drop':
      for (const ws of sockets) ws.terminate();
      for (const socket of connections) socket.destroy();
      break;
    case 'count':
      say({ count: counts.get(command.path) ?? 0 });
      return;
    case 'stop':
      for (const ws of sockets) ws.terminate();
      for (const socket of connections) socket.destroy();
      server.close(() => process.exit(0));
      return;
    default:
      say({ error: `unknown command ${command.cmd}` });
      return;
  }
  say({ done: command.cmd });
}

createInterface({ input: process.stdin }).on('line', (line) => {
  if (line.trim() !== '') run(JSON.parse(line));
});
process.stdin.on('end', () => process.exit(0));

server.listen(Number(option('port') ?? 0), '127.0.0.1', () => say({ ready: server.address().port }));
